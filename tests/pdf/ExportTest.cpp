// album-pdf on small albums, its PDF read back from the outside: qpdf checks the
// file, pdffonts the embedded faces, pdfimages the photos as the stored files,
// pdftotext the text as the lines it was set in, pdftoppm where the picture
// stands; libqpdf reads the outline, the page labels and the language.
#include "core/PictureFit.h"
#include "exportfloor/FontFile.h"
#include "pdf/Book.h"
#include "pdf/Paper.h"
#include "pdf/PhotoStreams.h"
#include "pdf/PhotoSwap.h"
#include "pdf/Picture.h"
#include "pdf/TextSetter.h"
#include "tests/pdf/PdfFixture.h"
#include "tests/support/Files.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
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
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace pdf::test {
namespace {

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

// Each EXIF orientation: the photo stored turned or mirrored so that, read by
// its orientation, it shows red, blue, green and yellow quarters clockwise from
// the top left. On the sheet it stands where the core fits it, upright and
// unmirrored, the frame around it where it is narrower.
TEST_F(PdfExport, ThePictureStandsWhereTheCoreFitsItAndUprightByItsOrientation) {
    const QColor quarters[2][2] = {{QColor(220, 30, 30), QColor(30, 30, 220)},
                                   {QColor(30, 180, 30), QColor(230, 210, 30)}};
    // Landscape for the odd orientations, portrait for the even: the frame
    // shows above and below the one, beside the other.
    auto uprightOf = [&](int orientation) {
        QImage image(orientation % 2 ? QSize(640, 480) : QSize(480, 640), QImage::Format_RGB32);
        QPainter painter(&image);
        const int w = image.width() / 2, h = image.height() / 2;
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column)
                painter.fillRect(column * w, row * h, w, h, quarters[row][column]);
        return image;
    };
    // The turn that undoes each orientation's: the orientation's own, but for
    // the quarter turns, which undo each other.
    auto stored = [&](int orientation) {
        const QImage upright = uprightOf(orientation);
        switch (orientation) {
        case 2:
            return upright.mirrored(true, false);
        case 3:
            return upright.mirrored(true, true);
        case 4:
            return upright.mirrored(false, true);
        case 5:
            return upright.transformed(QTransform(0, 1, 1, 0, 0, 0));
        case 6:
            return upright.transformed(QTransform().rotate(270));
        case 7:
            return upright.transformed(QTransform(0, -1, -1, 0, 0, 0));
        case 8:
            return upright.transformed(QTransform().rotate(90));
        default:
            return upright;
        }
    };
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
               std::abs(a.blue() - b.blue()) < 40;
    };
    Layout layout;
    std::vector<Page> pages;
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string name = std::to_string(orientation) + ".jpg";
        const std::string jpeg = jpegOf(stored(orientation), orientation);
        album.writeMedia(name, jpeg);
        pages.push_back({name, "", "", {name}});
        // The fixture as the viewer decodes it.
        QImageReader reader(q(album.sozai() + name));
        reader.setAutoTransform(true);
        const QImage shown = reader.read();
        const QSize size = uprightOf(orientation).size();
        ASSERT_EQ(shown.size(), size) << orientation;
        ASSERT_TRUE(near(shown.pixelColor(size.width() / 4, size.height() / 4), quarters[0][0]))
            << orientation;
        ASSERT_TRUE(near(shown.pixelColor(size.width() * 3 / 4, size.height() / 4), quarters[0][1]))
            << orientation;
        ASSERT_TRUE(near(shown.pixelColor(size.width() / 4, size.height() * 3 / 4), quarters[1][0]))
            << orientation;
    }
    const fs::path file = exported(pages);
    constexpr int dpi = 144;
    const double k = dpi / 72.0;
    auto isFrame = [](QColor p) {
        return std::abs(p.red() - 64) < 12 && std::abs(p.green() - 64) < 12;
    };
    const QRectF frame = layout.onSheet(layout.look.frame.place);
    const double in = 2; // points inside or outside an edge
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const QRectF place = layout.pictureOnSheet(uprightOf(orientation).size());
        const QPointF mid = place.center();
        const QImage sheet = rendered(file, orientation + 1, dpi);
        ASSERT_FALSE(sheet.isNull());
        auto colour = [&](double x, double y) { return sheet.pixelColor(int(x * k), int(y * k)); };
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column) {
                const QColor seen = colour(place.left() + place.width() * (1 + 2 * column) / 4,
                                           place.top() + place.height() * (1 + 2 * row) / 4);
                EXPECT_TRUE(near(seen, quarters[row][column]))
                    << "quarter " << row << "," << column << ": " << seen.name().toStdString();
            }
        // The picture reaches its place's corners, and the frame shows around it.
        EXPECT_TRUE(near(colour(place.left() + in, place.top() + in), quarters[0][0]));
        EXPECT_TRUE(near(colour(place.right() - in, place.bottom() - in), quarters[1][1]));
        if (place.top() - frame.top() > 2 * in) {
            EXPECT_TRUE(isFrame(colour(mid.x(), place.top() - in)));
            EXPECT_TRUE(isFrame(colour(mid.x(), place.bottom() + in)));
        }
        if (place.left() - frame.left() > 2 * in) {
            EXPECT_TRUE(isFrame(colour(place.left() - in, mid.y())));
            EXPECT_TRUE(isFrame(colour(place.right() + in, mid.y())));
        }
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

// The box of a word on a sheet (from 1) as pdftotext finds it, in points; the
// lowest of that word's boxes.
QRectF wordBox(const fs::path& pdf, int sheet, const std::string& word) {
    const QString n = QString::number(sheet);
    const std::string html =
        run("pdftotext", {"-bbox", "-f", n, "-l", n, "-enc", "UTF-8", q(pdf), "-"}).out;
    static const std::regex kWord(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    QRectF box;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), kWord);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (m[5].str() != word) continue;
        const QRectF found(QPointF(std::stod(m[1].str()), std::stod(m[2].str())),
                           QPointF(std::stod(m[3].str()), std::stod(m[4].str())));
        if (box.isNull() || found.top() > box.top()) box = found;
    }
    return box;
}

// Every stored text ends in a line end: a text that exactly fills its leaf
// makes no sheet more for it, nor for blank lines after its last line. Blank
// lines inside a text stay where they are, at the top of a next leaf too.
TEST_F(PdfExport, NoSheetIsMadeForLinesThatShowNothing) {
    Layout layout;
    const double height = layout.look.textArea.height();
    std::vector<std::string> many;
    std::string joined;
    for (int i = 1; i <= 200; ++i) {
        many.push_back("行" + std::to_string(i));
        joined += (i > 1 ? "\n" : "") + many.back();
    }
    layout.setter->setText(joined);
    const int full = layout.setter->leaves(height)[0].second; // the lines a leaf holds
    ASSERT_GT(full, 2);
    auto filling = [&](std::vector<std::string> more) {
        std::vector<std::string> lines(many.begin(), many.begin() + full);
        lines.insert(lines.end(), more.begin(), more.end());
        return lines;
    };
    const struct {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> nextLeaf; // its lines, blank ones too; none for no leaf
    } cases[] = {
        {"a text that fills its leaf", filling({}), {}},
        {"blank lines after it", filling({"", "　", " "}), {}},
        {"a blank line inside, then more on the next leaf",
         filling({"", "続き", "", "終わり"}),
         {"", "続き", "", "終わり"}},
    };
    const QRectF area = layout.onSheet(layout.look.textArea.adjusted(-2, -2, 2, 2));
    // Each line's band on the sheet.
    const std::vector<TextLine>& set = layout.setter->setText(joined);
    const double pitch = (set[1].top - set[0].top) * layout.book.scale;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = exported({{"", "", "", c.lines}});
        QPDF pdf;
        pdf.processFile(file.c_str());
        ASSERT_EQ(QPDFPageDocumentHelper(pdf).getAllPages().size(), c.nextLeaf.empty() ? 2u : 3u);
        EXPECT_EQ(split(trimmed(textIn(file, 2, area))),
                  std::vector<std::string>(many.begin(), many.begin() + full));
        if (c.nextLeaf.empty()) continue;
        // Each line of the next leaf as far below the leaf's top as the first
        // leaf's first line is, and a line pitch more for each line before it.
        const double top = wordBox(file, 2, many[0]).top();
        std::vector<std::string> shown;
        for (std::size_t i = 0; i < c.nextLeaf.size(); ++i) {
            if (c.nextLeaf[i].empty()) continue;
            shown.push_back(c.nextLeaf[i]);
            EXPECT_NEAR(wordBox(file, 3, c.nextLeaf[i]).top() - top, pitch * double(i), pitch / 4)
                << c.nextLeaf[i];
        }
        EXPECT_EQ(split(trimmed(textIn(file, 3, area))), shown);
    }
}

// A word longer than a line, such as a web address, is broken inside itself:
// every line fits the text area, and the lines joined are the text.
TEST(PdfText, AWordLongerThanALineIsBrokenInsideIt) {
    Layout layout;
    std::string address = "https://example.jp/album/";
    while (address.size() < 80)
        address += char('a' + address.size() % 26);
    const std::string text = "案内：" + address + " をご覧ください。";
    const std::vector<TextLine>& lines = layout.setter->setText(text);
    EXPECT_GE(lines.size(), 3u);
    std::string joined;
    for (const TextLine& line : lines) {
        EXPECT_LE(line.left + line.width, layout.look.textArea.width() + 0.01) << line.text;
        joined += line.text;
    }
    EXPECT_EQ(joined, text);
}

// Each paper is landscape, nothing is drawn in its margins, and the page
// number stands in its own band below the book.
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
            if (s != 2) continue;
            // Up from the foot, beside the number, the first ink is the
            // book's lowest (one pixel a point).
            const QRectF number = wordBox(file, 2, "1");
            ASSERT_FALSE(number.isNull());
            for (int x : {image.width() / 4, image.width() * 3 / 4}) {
                int y = image.height() - 1;
                while (y > 0 && image.pixel(x, y) == qRgb(255, 255, 255))
                    --y;
                EXPECT_LT(y + 1, number.top()) << "the book reaches the page number at x " << x;
            }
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
    const QRectF frame = layout.onSheet(layout.look.frame.place);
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
            const std::unique_ptr<Book> book = oneSheetDraft(layout, draft, picture);
            EXPECT_LT(fs::file_size(draft), fs::file_size(source) + 4000000)
                << "the draft holds a placeholder, not the photo";
            c.change(source);
            std::string error;
            EXPECT_EQ(finishDocument(draft, final, "ja", book->photos(), {}, &error), c.written)
                << error;
            if (!c.written) {
                EXPECT_NE(error, "");
                continue;
            }
        }
        const std::vector<StoredJpeg> jpegs = storedJpegs(final);
        ASSERT_EQ(jpegs.size(), 1u);
        EXPECT_EQ(jpegs[0].bytes, photo);
        EXPECT_EQ(jpegs[0].size, QSize(320, 240));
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
