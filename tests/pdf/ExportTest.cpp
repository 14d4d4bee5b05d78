// album-pdf on small albums, its PDF read back from the outside: qpdf checks the
// file, pdffonts the embedded faces, pdfimages the photos as the stored files,
// pdftotext the text as the lines it was set in, pdftoppm where the picture
// stands; libqpdf reads the outline, the page labels and the language.
#include "core/PictureFit.h"
#include "exportfloor/FontFile.h"
#include "pdf/Book.h"
#include "pdf/Language.h"
#include "pdf/Paper.h"
#include "pdf/PhotoStreams.h"
#include "pdf/Picture.h"
#include "pdf/TextLines.h"
#include "tests/support/Files.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/PageView.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace pdf::test {
namespace {

namespace fs = std::filesystem;
using viewer::test::AlbumFolder;
using viewer::test::Page;

struct Outcome {
    int status = -1;
    std::string out, err;
};

Outcome run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    process.waitForFinished(180000);
    Outcome r;
    r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = process.readAllStandardOutput().toStdString();
    r.err = process.readAllStandardError().toStdString();
    return r;
}

Outcome runPdf(const QStringList& args) {
    return run(QStringLiteral(ALBUM_KIT_DIR "/album-pdf"), args);
}

QString q(const fs::path& p) {
    return QString::fromStdString(p.string());
}

std::vector<std::string> split(const std::string& text, char by = '\n') {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find(by, at)) != std::string::npos; at = end + 1)
        parts.push_back(text.substr(at, end - at));
    parts.push_back(text.substr(at));
    return parts;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\f' || s.back() == '\n'))
        s.pop_back();
    while (!s.empty() && s.front() == ' ')
        s.erase(0, 1);
    return s;
}

// A sheet's label as a reader shows it: its prefix, then its number when it
// has one (cairo writes "3-2" as the prefix "3-" and the number 2).
std::string labelOf(QPDF& pdf, int sheetIndex) {
    QPDFObjectHandle label = QPDFPageLabelDocumentHelper(pdf).getLabelForPage(sheetIndex);
    std::string text = label.getKey("/P").isString() ? label.getKey("/P").getUTF8Value() : "";
    if (label.getKey("/S").isName() && label.getKey("/S").getName() == "/D")
        text +=
            std::to_string(label.getKey("/St").isInteger() ? label.getKey("/St").getIntValue() : 1);
    return text;
}

// A photo-like JPEG whose left half is red and right half blue as stored, with
// an EXIF orientation when not 1.
std::string halvesJpeg(QSize size, int orientation) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(220, 30, 30));
    QPainter(&image).fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(),
                              QColor(30, 30, 220));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    if (orientation == 1) return jpeg.toStdString();
    // An APP1 Exif segment right after SOI: a big-endian TIFF header and one
    // IFD entry, Orientation (0x0112), SHORT, 1.
    const unsigned char tiff[] = {'M',  'M',  0, 42, 0, 0, 0, 8, 0, 1,
                                  0x01, 0x12, 0, 3,  0, 0, 0, 1, 0, (unsigned char)orientation,
                                  0,    0,    0, 0,  0, 0};
    std::string app1 = "Exif";
    app1 += std::string(2, '\0');
    app1.append(reinterpret_cast<const char*>(tiff), sizeof tiff);
    const std::size_t length = app1.size() + 2;
    std::string segment = "\xFF\xE1";
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    return jpeg.left(2).toStdString() + segment + app1 + jpeg.mid(2).toStdString();
}

// The open book as the viewer lays it out, where it lands on an A4 sheet, and
// the text set as the export sets it.
struct Layout {
    viewer::PageView view;
    PageLook look;
    Placement book;
    std::unique_ptr<FontFiles> fonts;
    std::unique_ptr<TextSetter> setter;
    Layout() {
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        look = lookOf(view);
        book = placeOnSheet(kA4, look.window.width(), look.window.height());
        fonts = std::make_unique<FontFiles>(
            std::vector{exportfloor::viewerFontFile(view.Text1->font()),
                        exportfloor::viewerFontFile(view.pictureNotice()->font())});
        setter = std::make_unique<TextSetter>(*fonts, fonts->family(0), look.textPixels,
                                              look.textArea.width());
    }
    // A rectangle of the window in sheet points.
    QRectF onSheet(QRectF r) const {
        return {book.x + r.x() * book.scale, book.y + r.y() * book.scale, r.width() * book.scale,
                r.height() * book.scale};
    }
};

class PdfExport : public ::testing::Test {
  protected:
    fs::path out(const std::string& name) const {
        return fs::path(outDir.path().toStdString()) / name;
    }
    // The album of these pages exported; the PDF's path.
    fs::path exported(const std::vector<Page>& pages, QStringList options = {}) {
        album.writeAlbum(pages);
        const fs::path file = out("album.pdf");
        options << "--quiet" << QString::fromStdString(album.albumDir()) << q(file);
        const Outcome r = runPdf(options);
        EXPECT_EQ(r.status, 0) << r.err;
        warnings = r.err;
        return file;
    }
    // The text pdftotext finds on a sheet (from 1) inside a rectangle of points.
    static std::string textIn(const fs::path& pdf, int sheet, QRectF r) {
        const QString n = QString::number(sheet);
        return run("pdftotext",
                   {"-f", n, "-l", n, "-x", QString::number(int(r.x())), "-y",
                    QString::number(int(r.y())), "-W", QString::number(int(std::ceil(r.width()))),
                    "-H", QString::number(int(std::ceil(r.height()))), "-enc", "UTF-8", q(pdf),
                    "-"})
            .out;
    }
    // A sheet rendered at dpi.
    QImage rendered(const fs::path& pdf, int sheet, int dpi) const {
        const QString n = QString::number(sheet);
        const fs::path prefix = out("sheet");
        const Outcome r = run("pdftoppm", {"-f", n, "-l", n, "-r", QString::number(dpi),
                                           "-singlefile", "-png", q(pdf), q(prefix)});
        EXPECT_EQ(r.status, 0) << r.err;
        return QImage(q(prefix) + ".png");
    }

    AlbumFolder album;
    QTemporaryDir outDir;
    std::string warnings;
};

TEST_F(PdfExport, ABookThatQpdfChecksWithItsFontsEmbeddedOutlineLabelsAndLanguage) {
    album.writeMedia("1.jpg", halvesJpeg({640, 480}, 1));
    album.writePicture("2.bmp", QSize(120, 90), QColor(40, 160, 40), "BMP");
    const fs::path file = exported({{"1.jpg", "", "", {"一ページ目", "①㈱≒髙"}},
                                    {"2.bmp", "", "", {"二ページ目"}},
                                    {"", "", "", {"三ページ目"}}});
    const Outcome check = run("qpdf", {"--check", q(file)});
    EXPECT_EQ(check.status, 0) << check.out << check.err;

    // Every face embedded as a subset; the text's face is the viewer's.
    const std::vector<std::string> fonts = split(run("pdffonts", {q(file)}).out);
    int listed = 0;
    bool mincho = false;
    for (std::size_t i = 2; i < fonts.size(); ++i) {
        if (fonts[i].empty()) continue;
        ++listed;
        EXPECT_NE(fonts[i].find(" yes yes "), std::string::npos) << fonts[i];
        EXPECT_EQ(fonts[i].find('+'), 6u) << "a subset's name: " << fonts[i];
        mincho = mincho || fonts[i].find("IPAMincho") != std::string::npos;
    }
    EXPECT_GE(listed, 2);
    EXPECT_TRUE(mincho);

    QPDF pdf;
    pdf.processFile(file.c_str());
    EXPECT_EQ(pdf.getRoot().getKey("/Lang").getUTF8Value(), "ja");
    EXPECT_EQ(pdf.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "アルバム");
    std::vector<QPDFPageObjectHelper> sheets = QPDFPageDocumentHelper(pdf).getAllPages();
    ASSERT_EQ(sheets.size(), 4u);
    const char* const expected[] = {"表紙", "1", "2", "3"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(labelOf(pdf, i), expected[i]) << i;
    QPDFOutlineDocumentHelper outline(pdf);
    auto entries = outline.getTopLevelOutlines();
    ASSERT_EQ(entries.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[std::size_t(i)].getTitle(), std::to_string(i + 1) + " ページ");
        EXPECT_EQ(entries[std::size_t(i)].getDestPage().getObjGen(),
                  sheets[std::size_t(i) + 1].getObjectHandle().getObjGen());
    }
}

TEST_F(PdfExport, AJpegIsTheStoredFileItselfAndOtherPicturesAreLossless) {
    const std::string photo = halvesJpeg({1600, 1200}, 1);
    album.writeMedia("1.jpg", photo);
    fs::copy_file(album.sozai() + "1.jpg", album.sozai() + "3.jpg");
    album.writePicture("2.bmp", QSize(120, 90), QColor(40, 160, 40), "BMP");
    // Stray bytes before a marker: the decoder skips them, cairo cannot read
    // the header, so the picture goes in decoded, without loss.
    const std::string jpeg = halvesJpeg({200, 150}, 1);
    album.writeMedia("4.jpg", jpeg.substr(0, 2) + std::string(3, '\0') + jpeg.substr(2));
    const fs::path file = exported({{"1.jpg", "", "", {"一"}},
                                    {"2.bmp", "", "", {"二"}},
                                    {"3.jpg", "", "", {"三"}},
                                    {"4.jpg", "", "", {"四"}}});
    // page num type width height color comp bpc enc interp object ID ...
    const std::vector<std::string> list = split(run("pdfimages", {"-list", q(file)}).out);
    std::map<int, std::vector<std::string>> bySheet;
    for (std::size_t i = 2; i < list.size(); ++i) {
        std::istringstream row(list[i]);
        int sheet = 0;
        std::string num, type, width, height, color, comp, bpc, enc;
        if (!(row >> sheet >> num >> type >> width >> height >> color >> comp >> bpc >> enc))
            continue;
        bySheet[sheet].push_back(width + "x" + height + " " + enc);
    }
    auto has = [&](int sheet, const std::string& what) {
        const auto& rows = bySheet[sheet];
        return std::find(rows.begin(), rows.end(), what) != rows.end();
    };
    EXPECT_TRUE(has(2, "1600x1200 jpeg")) << list.size();
    EXPECT_TRUE(has(4, "1600x1200 jpeg"));
    EXPECT_TRUE(has(3, "120x90 image")) << "a BMP is stored without loss (Flate)";
    EXPECT_TRUE(has(5, "200x150 image"));

    // pdfimages -all writes each picture as it is stored: a JPEG as its file.
    const fs::path images = out("images");
    fs::create_directory(images);
    ASSERT_EQ(run("pdfimages", {"-all", "-f", "2", "-l", "2", q(file), q(images / "i")}).status, 0);
    int same = 0;
    for (const auto& entry : fs::directory_iterator(images))
        if (entry.path().extension() == ".jpg" && testsupport::readFile(entry.path()) == photo)
            ++same;
    EXPECT_EQ(same, 1);
}

TEST_F(PdfExport, ThePictureStandsWhereTheCoreFitsItAndUprightByItsOrientation) {
    // Stored 640 x 480 left red, right blue; orientation 6 turns it a quarter
    // clockwise: upright 480 x 640, red above blue.
    const struct {
        const char* name;
        int orientation;
        QSize upright;
        bool redAbove; // else red on the left
    } cases[] = {{"1.jpg", 1, {640, 480}, false}, {"6.jpg", 6, {480, 640}, true}};
    Layout layout;
    std::vector<Page> pages;
    for (const auto& c : cases) {
        album.writeMedia(c.name, halvesJpeg({640, 480}, c.orientation));
        pages.push_back({c.name, "", "", {c.name}});
    }
    const fs::path file = exported(pages);
    constexpr int dpi = 144;
    constexpr double twips = 15;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const QImage sheet = rendered(file, int(i) + 2, dpi);
        ASSERT_FALSE(sheet.isNull());
        const auto fit = core::fitPicture<double>(
            layout.look.frameTwips.width(), layout.look.frameTwips.height(),
            float(c.upright.width() * twips), float(c.upright.height() * twips));
        const QRectF place = layout.onSheet(QRectF(layout.look.frame.x() + fit.left / twips,
                                                   layout.look.frame.y() + fit.top / twips,
                                                   fit.width / twips, fit.height / twips));
        const double k = dpi / 72.0;
        auto colour = [&](double x, double y) { return sheet.pixelColor(int(x * k), int(y * k)); };
        auto isRed = [](QColor p) { return p.red() > 150 && p.blue() < 100; };
        auto isBlue = [](QColor p) { return p.blue() > 150 && p.red() < 100; };
        auto isFrame = [](QColor p) {
            return std::abs(p.red() - 64) < 12 && std::abs(p.green() - 64) < 12;
        };
        const QPointF mid = place.center();
        const double in = 2; // points inside or outside an edge
        const QPointF first =
            c.redAbove ? QPointF(mid.x(), place.top() + in) : QPointF(place.left() + in, mid.y());
        const QPointF second = c.redAbove ? QPointF(mid.x(), place.bottom() - in)
                                          : QPointF(place.right() - in, mid.y());
        EXPECT_TRUE(isRed(colour(first.x(), first.y())))
            << colour(first.x(), first.y()).name().toStdString();
        EXPECT_TRUE(isBlue(colour(second.x(), second.y())));
        // The frame shows around the fitted picture where it is narrower.
        const QRectF frame = layout.onSheet(layout.look.frame);
        if (place.top() - frame.top() > 2 * in) {
            EXPECT_TRUE(isFrame(colour(mid.x(), place.top() - in)));
            EXPECT_TRUE(isFrame(colour(mid.x(), place.bottom() + in)));
        }
        if (place.left() - frame.left() > 2 * in) {
            EXPECT_TRUE(isFrame(colour(place.left() - in, mid.y())));
            EXPECT_TRUE(isFrame(colour(place.right() + in, mid.y())));
        }
        EXPECT_FALSE(isFrame(colour(place.left() + in, place.top() + in)));
        EXPECT_FALSE(isFrame(colour(place.right() - in, place.bottom() - in)));
    }
}

// The text is set in lines by the Japanese rules and found by a PDF reader as
// those lines; a text longer than its leaf goes on over the next sheets.
TEST_F(PdfExport, TheTextIsRealTextInItsLinesAndALongTextContinuesWithNothingLost) {
    Layout layout;
    std::string sentence;
    for (int i = 0; i < 6; ++i)
        sentence += "海の見える丘で、みんなで写真を撮りました。「楽しかったね」と言いました。";
    std::vector<std::string> long_;
    for (int i = 0; i < 12; ++i)
        long_.push_back(std::to_string(i + 1) + "行目：" + sentence);
    const fs::path file = exported({{"", "", "", {"短い文章", "①㈱≒髙"}}, {"", "", "", long_}});

    std::string whole;
    for (std::size_t i = 0; i < long_.size(); ++i)
        whole += (i ? "\n" : "") + long_[i];
    const std::vector<TextLine>& lines = layout.setter->setText(whole);
    {
        SCOPED_TRACE("the lines joined are the text, and none starts with 。、」");
        std::string back;
        for (const TextLine& line : lines) {
            back += line.text + (line.endsParagraph && &line != &lines.back() ? "\n" : "");
            for (const char* closing : {"。", "、", "」"})
                EXPECT_NE(line.text.rfind(closing, 0), 0u) << line.text;
        }
        EXPECT_EQ(back, whole);
    }
    const auto leaves = layout.setter->leaves(layout.look.textArea.height());
    ASSERT_GE(leaves.size(), 2u);

    QPDF pdf;
    pdf.processFile(file.c_str());
    ASSERT_EQ(QPDFPageDocumentHelper(pdf).getAllPages().size(), 2 + leaves.size());
    const QRectF area = layout.onSheet(layout.look.textArea.adjusted(-2, -2, 2, 2));
    for (std::size_t leaf = 0; leaf < leaves.size(); ++leaf) {
        SCOPED_TRACE("leaf " + std::to_string(leaf + 1));
        const int sheet = 3 + int(leaf);
        EXPECT_EQ(labelOf(pdf, sheet - 1), leaf == 0 ? "2" : "2-" + std::to_string(leaf + 1));
        std::vector<std::string> found = split(trimmed(textIn(file, sheet, area)));
        std::vector<std::string> wanted;
        for (int i = leaves[leaf].first; i < leaves[leaf].first + leaves[leaf].second; ++i)
            wanted.push_back(trimmed(lines[std::size_t(i)].text));
        EXPECT_EQ(found, wanted);
        // Its number at the foot.
        const Rect foot = footOf(kA4);
        EXPECT_EQ(trimmed(textIn(file, sheet, {foot.x, foot.y, foot.width, foot.height})),
                  labelOf(pdf, sheet - 1));
    }
    // The characters of the NEC rows of CP932 come back as they were.
    EXPECT_EQ(split(trimmed(textIn(file, 2, area))),
              (std::vector<std::string>{"短い文章", "①㈱≒髙"}));
}

TEST_F(PdfExport, EachPaperIsLandscapeWithNothingInItsMargins) {
    album.writeMedia("1.jpg", halvesJpeg({640, 480}, 1));
    const struct {
        const char* paper;
        double width, height; // points
    } cases[] = {{"a4", 841.89, 595.28}, {"a5", 595.28, 419.53}, {"letter", 792, 612}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paper);
        const fs::path file = exported({{"1.jpg", "", "", {"一"}}}, {"--paper", c.paper});
        QPDF pdf;
        pdf.processFile(file.c_str());
        for (auto& sheet : QPDFPageDocumentHelper(pdf).getAllPages()) {
            const QPDFObjectHandle::Rectangle box = sheet.getMediaBox().getArrayAsRectangle();
            EXPECT_NEAR(box.urx - box.llx, c.width, 0.5);
            EXPECT_NEAR(box.ury - box.lly, c.height, 0.5);
        }
        for (int s : {1, 2}) {
            const QImage image = rendered(file, s, 72);
            const int margin = int(std::ceil(5 * kPointsPerMm));
            int ink = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if ((x < margin || y < margin || x >= image.width() - margin ||
                         y >= image.height() - margin) &&
                        image.pixel(x, y) != qRgb(255, 255, 255))
                        ++ink;
            EXPECT_EQ(ink, 0) << "sheet " << s;
        }
    }
}

TEST_F(PdfExport, TheArtworkIsStoredOnceForAllSheets) {
    std::vector<Page> one{{"", "", "", {"一"}}}, many;
    for (int i = 0; i < 12; ++i)
        many.push_back({"", "", "", {std::to_string(i)}});
    const std::uintmax_t small = fs::file_size(exported(one));
    const std::uintmax_t large = fs::file_size(exported(many));
    // The artwork's rasterised grain and blur are most of a sheet; a sheet
    // more adds only its text and the drawing's reference.
    EXPECT_GT(small, 100000u);
    EXPECT_LT(large - small, 11 * 20000u) << small << " " << large;
}

// Rows that the other exports refuse are refused here too: nothing is read
// from a pipe or a device, nothing from outside the album, nothing huge; the
// album's text is characters only. The export finishes.
TEST_F(PdfExport, HostileRowsAreNoticesAndTextAndTheExportFinishes) {
    const fs::path sozai = album.sozai();
    ASSERT_EQ(::mkfifo((sozai / "1.jpg").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", sozai / "2.jpg");
    album.writeMedia("3.jpg", "\xFF\xD8\xFF");
    fs::resize_file(sozai / "3.jpg", std::uintmax_t(2) << 30); // sparse
    QTemporaryDir elsewhere;
    const fs::path outside = fs::path(elsewhere.path().toStdString()) / "secret.jpg";
    testsupport::writeFile(outside, halvesJpeg({64, 48}, 1));
    fs::create_symlink(outside, sozai / "4.jpg");
    album.writeMedia("5.gif", "GIF89a not really");
    const std::string markup = "<b>bold</b> %PDF-1.4 (x) \\ /Name &amp;";
    const fs::path file = exported({{"1.jpg", "", "", {"一"}},
                                    {"2.jpg", "", "", {"二"}},
                                    {"3.jpg", "", "", {"三"}},
                                    {"4.jpg", "", "", {"四"}},
                                    {"5.gif", "", "", {markup}},
                                    {"../data.pgb", "", "", {"六"}}});
    EXPECT_EQ(run("qpdf", {"--check", q(file)}).status, 0);
    // The two links out of the album are told, once each.
    EXPECT_EQ(split(trimmed(warnings)).size(), 2u) << warnings;
    for (const char* name : {"「2.jpg」", "「4.jpg」"})
        EXPECT_NE(warnings.find(name), std::string::npos) << warnings;
    // No picture but the artwork's: two of the cover's, two of the book's.
    std::set<std::string> objects;
    for (const std::string& row : split(run("pdfimages", {"-list", q(file)}).out)) {
        std::istringstream words(row);
        std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
        if (w.size() > 10 && std::isdigit(static_cast<unsigned char>(w[0][0])))
            objects.insert(w[10]);
    }
    EXPECT_EQ(objects.size(), 4u);
    Layout layout;
    const QRectF frame = layout.onSheet(layout.look.frame);
    const char* const names[] = {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.gif", "../data.pgb"};
    for (int i = 0; i < 6; ++i) {
        std::string notice = textIn(file, i + 2, frame);
        notice.erase(std::remove(notice.begin(), notice.end(), '\n'), notice.end());
        EXPECT_EQ(trimmed(notice),
                  std::string("画像ファイル「") + names[i] + "」を表示できません。");
    }
    const QRectF area = layout.onSheet(layout.look.textArea.adjusted(-2, -2, 2, 2));
    std::string text = textIn(file, 6, area);
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    EXPECT_EQ(trimmed(text), markup);
}

// A photo's bytes go from its file into the finished document, read when the
// document is written: what is written is the file as it was admitted, or the
// document fails.
TEST_F(PdfExport, APhotoIsReadIntoTheDocumentOnlyAsItWasAdmitted) {
    Layout layout;
    const std::string photo = halvesJpeg({320, 240}, 6);
    const struct {
        const char* name;
        std::function<void(const fs::path&)> change; // done between the draft and the end
        bool written;
    } cases[] = {
        {"unchanged", [](const fs::path&) {}, true},
        {"the same length written over",
         [&](const fs::path& f) {
             std::string bytes = photo;
             bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
             const int fd = ::open(f.c_str(), O_WRONLY);
             ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
             ::close(fd);
         },
         false},
        {"another file put under its name",
         [&](const fs::path& f) {
             testsupport::writeFile(fs::path(f.string() + ".new"), photo);
             fs::rename(f.string() + ".new", f);
         },
         false},
        {"cut short", [&](const fs::path& f) { fs::resize_file(f, photo.size() / 2); }, false},
        {"removed", [](const fs::path& f) { fs::remove(f); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = out("photo.jpg");
        testsupport::writeFile(source, photo);
        PrintPicture picture = readPrintPicture(source);
        ASSERT_EQ(picture.kind, PrintPicture::Kind::jpeg);
        EXPECT_EQ(picture.upright, QSize(240, 320));
        const fs::path draft = out("draft.pdf"), final = out("final.pdf");
        {
            Book book(draft, kA4, layout.look,
                      exportfloor::viewerFontFile(layout.view.Text1->font()),
                      exportfloor::viewerFontFile(layout.view.pictureNotice()->font()));
            ASSERT_EQ(book.error(), "");
            book.addCover();
            book.addPage(1, FramedPicture{&picture, ""}, "一");
            ASSERT_TRUE(book.finish()) << book.error();
            EXPECT_LT(fs::file_size(draft), fs::file_size(source) + 4000000)
                << "the draft holds a placeholder, not the photo";
            c.change(source);
            std::string error;
            EXPECT_EQ(finishDocument(draft, final, "ja", book.photos(), &error), c.written)
                << error;
            if (!c.written) {
                EXPECT_NE(error, "");
                continue;
            }
        }
        QPDF pdf;
        pdf.processFile(final.c_str());
        int photos = 0;
        for (QPDFObjectHandle object : pdf.getAllObjects())
            if (object.isStream() &&
                object.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode")) {
                ++photos;
                const std::shared_ptr<Buffer> data = object.getRawStreamData();
                EXPECT_EQ(
                    std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()),
                    photo);
                EXPECT_EQ(object.getDict().getKey("/Width").getIntValue(), 320);
                EXPECT_EQ(object.getDict().getKey("/Height").getIntValue(), 240);
            }
        EXPECT_EQ(photos, 1);
        EXPECT_EQ(run("qpdf", {"--check", q(final)}).status, 0);
    }
}

// The frame header of a JPEG, found as cairo finds it; none where cairo would
// not take the file as a JPEG.
TEST(JpegFrameHeader, IsTheFirstFrameSegmentWhereCairoFindsIt) {
    const std::string rgb = halvesJpeg({64, 48}, 6);
    QImage grey(40, 30, QImage::Format_Grayscale8);
    grey.fill(128);
    QByteArray greyJpeg;
    QBuffer buffer(&greyJpeg);
    buffer.open(QIODevice::WriteOnly);
    grey.save(&buffer, "JPEG");
    const struct {
        const char* name;
        std::string bytes;
        int components; // 0: no header
        QSize size;
    } cases[] = {
        {"an RGB JPEG after its Exif segment", rgb, 3, {64, 48}},
        {"a grey JPEG", greyJpeg.toStdString(), 1, {40, 30}},
        {"stray bytes before a marker", rgb.substr(0, 2) + "x" + rgb.substr(2), 0, {}},
        {"cut inside its first segment", rgb.substr(0, 8), 0, {}},
        {"a start and nothing else", "\xFF\xD8", 0, {}},
        {"no JPEG", "GIF89a", 0, {}},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = fs::path(dir.path().toStdString()) / "f";
        testsupport::writeFile(file, c.bytes);
        const int fd = ::open(file.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        const std::string header = jpegFrameHeader(fd, off_t(c.bytes.size()));
        ::close(fd);
        if (c.components == 0) {
            EXPECT_EQ(header, "");
            continue;
        }
        ASSERT_GE(header.size(), 10u);
        // The segment itself, as it stands in the file.
        EXPECT_NE(c.bytes.find(header), std::string::npos);
        const auto byte = [&](std::size_t i) { return int(static_cast<unsigned char>(header[i])); };
        EXPECT_EQ(byte(0), 0xFF);
        EXPECT_TRUE(byte(1) >= 0xC0 && byte(1) <= 0xC2) << byte(1);
        EXPECT_EQ(QSize(byte(7) << 8 | byte(8), byte(5) << 8 | byte(6)), c.size);
        EXPECT_EQ(byte(9), c.components);
    }
}

TEST_F(PdfExport, ExitStatusAndWhatIsLeftBehind) {
    album.writeAlbum({{"", "", "", {"1"}}});
    const QString albumDir = QString::fromStdString(album.albumDir());
    {
        SCOPED_TRACE("an unwritable folder is refused before any work");
        const fs::path locked = out("locked");
        fs::create_directory(locked);
        chmod(locked.c_str(), 0555);
        const Outcome r = runPdf({"--quiet", albumDir, q(locked / "a.pdf")});
        chmod(locked.c_str(), 0755);
        if (geteuid() != 0) {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("書き込めません"), std::string::npos) << r.err;
            EXPECT_TRUE(testsupport::namesIn(locked).empty());
        }
    }
    {
        SCOPED_TRACE("a folder that is not an album: no file under any name");
        const Outcome r = runPdf({"--quiet", q(out("nothing")), q(out("b.pdf"))});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("album-pdf: "), std::string::npos);
        EXPECT_EQ(testsupport::namesIn(out("")), std::set<std::string>{"locked"});
    }
    {
        SCOPED_TRACE("usage errors");
        for (const QStringList& args :
             {QStringList{albumDir}, QStringList{"--paper", "b5", albumDir, "x.pdf"},
              QStringList{"--paper"}, QStringList{"--page-seconds", "3", albumDir, "x.pdf"}})
            EXPECT_EQ(runPdf(args).status, 2) << args.join(' ').toStdString();
        const Outcome help = runPdf({"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find("--paper a4|a5|letter"), std::string::npos);
        EXPECT_EQ(testsupport::namesIn(out("")), std::set<std::string>{"locked"});
    }
    {
        SCOPED_TRACE("an incomplete album: its complete pages after the reader's message");
        album.writeAlbumBytes(viewer::test::albumBytes({{"", "", "", {"一"}}}) + "1jpg\r\n\r\n");
        const Outcome r = runPdf({albumDir, q(out("c.pdf"))});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("album-pdf: "), std::string::npos);
        EXPECT_NE(r.err.find("1 ページ"), std::string::npos) << r.err;
        QPDF pdf;
        pdf.processFile(out("c.pdf").c_str());
        EXPECT_EQ(QPDFPageDocumentHelper(pdf).getAllPages().size(), 2u);
        EXPECT_EQ(testsupport::namesIn(out("")), (std::set<std::string>{"c.pdf", "locked"}));
    }
}

// An output that is one of the album's own files, under any name, is a usage
// error: the album stays as it was, and nothing is written anywhere. A new
// file in the album folder is an output like any other.
TEST_F(PdfExport, TheAlbumsOwnFilesAreNoOutput) {
    album.writePicture("1.jpg", QSize(200, 150), QColor(200, 100, 0), "JPEG");
    album.writeAlbum({{"1.jpg", "", "", {"一"}}});
    for (const auto& [what, file] : viewer::test::albumOwnFileNames(album, "1.jpg", out("links"))) {
        const auto before = testsupport::treeOf(album.dir());
        const auto outside = testsupport::treeOf(out(""));
        const Outcome r = runPdf({"--quiet", QString::fromStdString(album.albumDir()), q(file)});
        EXPECT_EQ(r.status, 2) << what << ": " << r.err;
        EXPECT_NE(r.err.find("書き出し先にできません"), std::string::npos) << what << ": " << r.err;
        EXPECT_EQ(testsupport::treeOf(album.dir()), before) << what;
        EXPECT_EQ(testsupport::treeOf(out("")), outside) << what;
    }
    const fs::path inAlbum = album.dir() / "アルバム.pdf";
    const Outcome r = runPdf({"--quiet", QString::fromStdString(album.albumDir()), q(inAlbum)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testsupport::readFile(inAlbum).rfind("%PDF-", 0), 0u);
}

// Ctrl+C during the export: the temporary files go, the output never comes.
TEST_F(PdfExport, AnInterruptedExportLeavesNothing) {
    std::vector<Page> pages;
    for (int i = 0; i < 100; ++i)
        pages.push_back({"", "", "", {std::string(3000, 'x')}});
    album.writeAlbum(pages);
    QProcess process;
    process.start(QStringLiteral(ALBUM_KIT_DIR "/album-pdf"),
                  {"--progress-lines", QString::fromStdString(album.albumDir()), q(out("d.pdf"))});
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return process.canReadLine(); }, 60000));
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 130) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(testsupport::namesIn(out("")).empty());
}

} // namespace
} // namespace pdf::test
