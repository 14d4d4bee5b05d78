/*
 * Gives the PDF tests their shared helpers: running album-pdf and the poppler and qpdf tools as
 * child processes, reading the PDF back, building test JPEGs, and mapping the viewer's layout onto
 * an A4 sheet. In this file, every external program goes through run; runPdf, textIn, rendered and
 * imageList only build its arguments. Layout's constructor fills look first, because book, fonts
 * and setter are all derived from it. onSheet and pictureOnSheet then use book's offset and scale
 * to turn window coordinates into sheet points.
 */
#include "tests/pdf/PdfFixture.h"

#include "core/PictureFit.h"
#include "exportfloor/FontFile.h"

#include <QBuffer>
#include <QPainter>
#include <QProcess>
#include <cctype>
#include <iterator>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>
#include <sstream>

namespace pdf::test {

// Both output streams are read only after the wait, so the child's whole output comes back. A
// child that ended by a signal, rather than by exiting, reports -1 in place of an exit code.
Outcome run(const QString& program, const QStringList& args,
            const std::function<void()>& childSetup) {
    QProcess process;
    if (childSetup) process.setChildProcessModifier(childSetup);
    process.start(program, args);
    process.waitForFinished(180000);
    Outcome r;
    r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = process.readAllStandardOutput().toStdString();
    r.err = process.readAllStandardError().toStdString();
    return r;
}

Outcome runPdf(const QStringList& args, const std::function<void()>& childSetup) {
    return run(QStringLiteral(ALBUM_KIT_DIR "/album-pdf"), args, childSetup);
}

QString q(const fs::path& p) {
    return QString::fromStdString(p.string());
}

// Every separator ends a part, so a trailing separator leaves a last empty part: "a\nb\n" gives
// {"a", "b", ""}, and empty text gives one empty part.
std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find(by, at)) != std::string::npos; at = end + 1)
        parts.push_back(text.substr(at, end - at));
    parts.push_back(text.substr(at));
    return parts;
}

// The end drops spaces, form feeds and newlines, which covers the form feed pdftotext puts after
// each page. The front drops spaces only.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\f' || s.back() == '\n'))
        s.pop_back();
    while (!s.empty() && s.front() == ' ')
        s.erase(0, 1);
    return s;
}

// The prefix "3-" with style /D and /St 2 gives "3-2". A decimal label without /St counts as 1. A
// label in any other style gives its prefix alone.
std::string labelOf(QPDF& pdf, int sheetIndex) {
    QPDFObjectHandle label = QPDFPageLabelDocumentHelper(pdf).getLabelForPage(sheetIndex);
    std::string text = label.getKey("/P").isString() ? label.getKey("/P").getUTF8Value() : "";
    if (label.getKey("/S").isName() && label.getKey("/S").getName() == "/D")
        text +=
            std::to_string(label.getKey("/St").isInteger() ? label.getKey("/St").getIntValue() : 1);
    return text;
}

std::string jpegOf(const QImage& image, int orientation, int quality) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    // Orientation 1 returns Qt's JPEG unchanged, with no Exif segment.
    if (orientation == 1) return jpeg.toStdString();
    // An APP1 Exif segment right after SOI: a big-endian TIFF header and one
    // IFD entry, Orientation (0x0112), SHORT, 1.
    const unsigned char tiff[] = {'M',  'M',  0, 42, 0, 0, 0, 8, 0, 1,
                                  0x01, 0x12, 0, 3,  0, 0, 0, 1, 0, (unsigned char)orientation,
                                  0,    0,    0, 0,  0, 0};
    std::string app1 = "Exif";
    app1 += std::string(2, '\0');
    app1.append(reinterpret_cast<const char*>(tiff), sizeof tiff);
    // The length field counts its own two bytes. With "Exif", two zero bytes and 26 TIFF bytes,
    // that is 32 + 2 = 34, written big-endian as 0x00 0x22.
    const std::size_t length = app1.size() + 2;
    std::string segment = "\xFF\xE1";
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    // The segment is spliced in right after the two SOI bytes, ahead of every segment Qt wrote.
    return jpeg.left(2).toStdString() + segment + app1 + jpeg.mid(2).toStdString();
}

std::string halvesJpeg(QSize size, int orientation) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(220, 30, 30));
    // The right half starts at width/2 and runs to the edge, so an odd width is still covered: 641
    // pixels gives 320 red columns and 321 blue ones.
    QPainter(&image).fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(),
                              QColor(30, 30, 220));
    return jpegOf(image, orientation);
}

Layout::Layout() {
    look = renderer.look();
    book = placeOnSheet(kA4, look.window.width(), look.window.height());
    fonts = std::make_unique<FontFiles>(std::vector{exportfloor::viewerFontFile(look.text.font),
                                                    exportfloor::viewerFontFile(look.noticeFont)});
    setter = std::make_unique<TextSetter>(*fonts, fonts->family(0), pixelsOf(look.text.font),
                                          look.textArea.width());
}

// Each coordinate is scaled first and then offset. With book.x 10, scale 0.5 and r.x 100, the
// sheet x is 10 + 50 = 60.
QRectF Layout::onSheet(QRectF r) const {
    return {book.x + r.x() * book.scale, book.y + r.y() * book.scale, r.width() * book.scale,
            r.height() * book.scale};
}

// The fit is computed in twips, at 15 per pixel, and divided back into window pixels. The frame's
// place is then added before onSheet maps the rectangle to the sheet.
QRectF Layout::pictureOnSheet(QSize upright) const {
    constexpr double twips = 15;
    const auto fit =
        core::fitPicture<double>(look.frameTwips.width(), look.frameTwips.height(),
                                 float(upright.width() * twips), float(upright.height() * twips));
    return onSheet(QRectF(look.frame.place.x() + fit.left / twips,
                          look.frame.place.y() + fit.top / twips, fit.width / twips,
                          fit.height / twips));
}

// EXPECT rather than ASSERT, so a failure is recorded and the book is still returned to the
// caller.
std::unique_ptr<Book> oneSheetDraft(const Layout& layout, const fs::path& draft,
                                    PrintPicture& picture) {
    auto book = std::make_unique<Book>(draft, kA4, layout.look,
                                       exportfloor::viewerFontFile(layout.look.text.font),
                                       exportfloor::viewerFontFile(layout.look.noticeFont));
    EXPECT_EQ(book->error(), "");
    book->addCover();
    book->addPage(1, FramedPicture{&picture, ""}, "一");
    EXPECT_TRUE(book->finish()) << book->error();
    return book;
}

// Only DCTDecode streams are kept. Their raw data is the stored JPEG, not decoded pixels, so tests
// can compare it byte for byte with a source file.
std::vector<StoredJpeg> storedJpegs(const fs::path& file) {
    QPDF pdf;
    pdf.processFile(file.c_str());
    std::vector<StoredJpeg> jpegs;
    for (QPDFObjectHandle object : pdf.getAllObjects())
        if (object.isStream() && object.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode")) {
            const std::shared_ptr<Buffer> data = object.getRawStreamData();
            jpegs.push_back(
                {std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()),
                 QSize(int(object.getDict().getKey("/Width").getIntValue()),
                       int(object.getDict().getKey("/Height").getIntValue()))});
        }
    return jpegs;
}

fs::path PdfExport::out(const std::string& name) const {
    return fs::path(outDir.path().toStdString()) / name;
}

// Caller options come first, then --quiet, the album and the output path. stderr is kept in
// warnings so tests can check what album-pdf warned about.
fs::path PdfExport::exported(const std::vector<Page>& pages, QStringList options) {
    album.writeAlbum(pages);
    const fs::path file = out("album.pdf");
    options << "--quiet" << QString::fromStdString(album.albumDir()) << q(file);
    const Outcome r = runPdf(options);
    EXPECT_EQ(r.status, 0) << r.err;
    warnings = r.err;
    return file;
}

// x and y are truncated, while width and height are rounded up, so a fractional rectangle is never
// cut short.
std::string PdfExport::textIn(const fs::path& pdf, int sheet, QRectF r) {
    const QString n = QString::number(sheet);
    return run("pdftotext",
               {"-f", n, "-l", n, "-x", QString::number(int(r.x())), "-y",
                QString::number(int(r.y())), "-W", QString::number(int(std::ceil(r.width()))), "-H",
                QString::number(int(std::ceil(r.height()))), "-enc", "UTF-8", q(pdf), "-"})
        .out;
}

// -singlefile makes pdftoppm write prefix.png without a page suffix. The file is removed once
// loaded, so the next render cannot pick up a stale image.
QImage PdfExport::rendered(const fs::path& pdf, int sheet, int dpi) const {
    const QString n = QString::number(sheet);
    const fs::path prefix = out("sheet");
    const Outcome r = run("pdftoppm", {"-f", n, "-l", n, "-r", QString::number(dpi), "-singlefile",
                                       "-png", q(pdf), q(prefix)});
    EXPECT_EQ(r.status, 0) << r.err;
    QImage image(q(prefix) + ".png");
    fs::remove(prefix.string() + ".png");
    return image;
}

std::vector<std::vector<std::string>> PdfExport::imageList(const fs::path& pdf) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& row : split(run("pdfimages", {"-list", q(pdf)}).out)) {
        std::istringstream words(row);
        std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
        // Only rows with more than ten words that start with a digit are kept. This drops the
        // header, the dashed rule and the empty last part, and leaves row[10], the object number,
        // present in every kept row.
        if (w.size() > 10 && std::isdigit(static_cast<unsigned char>(w[0][0])))
            rows.push_back(std::move(w));
    }
    return rows;
}

} // namespace pdf::test
