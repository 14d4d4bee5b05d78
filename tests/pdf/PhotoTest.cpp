// The photos in the PDF: each distinct photo stored once however many pages
// show it, every kind of JPEG in the colours the viewer shows, and a photo's
// bytes the same whether the kernel copies them or they are copied by hand.
#include "pdf/Book.h"
#include "pdf/PhotoSwap.h"
#include "pdf/Picture.h"
#include "tests/pdf/PdfFixture.h"
#include "tests/support/Files.h"

#include <QImageReader>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sys/syscall.h>
#include <unistd.h>
// After <cstdio>: libjpeg's header needs FILE.
#include <jpeglib.h>

namespace {

// The kernel's copy between files, standing in for the C library's in this
// program: it can be made to fail as between two file systems.
std::atomic<bool> kernelCannotCopy{false};
std::atomic<int> kernelCopies{0};

} // namespace

extern "C" ssize_t copy_file_range(int in, off64_t* inAt, int out, off64_t* outAt, size_t length,
                                   unsigned int flags) {
    ++kernelCopies;
    if (kernelCannotCopy) {
        errno = EXDEV;
        return -1;
    }
    return ::syscall(SYS_copy_file_range, in, inAt, out, outAt, length, flags);
}

namespace pdf::test {
namespace {

// A photo-like JPEG of noise, which does not compress.
std::string noiseJpeg(QSize size, unsigned seed) {
    QImage image(size, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, random() | 0xFF000000u);
    return jpegOf(image);
}

// The image objects that the sheets show, by object number.
std::map<std::string, std::set<int>>
sheetsByObject(const std::vector<std::vector<std::string>>& rows) {
    std::map<std::string, std::set<int>> objects;
    for (const auto& row : rows)
        objects[row[10]].insert(std::stoi(row[0]));
    return objects;
}

// How libjpeg is to write a test JPEG of one colour.
struct JpegKind {
    const char* name;
    QSize size;
    J_COLOR_SPACE given;  // JCS_RGB (r, g, b), JCS_GRAYSCALE (r) or JCS_CMYK (r, g, b, k)
    J_COLOR_SPACE stored; // as the file holds it
    bool adobeMarker = true;
    bool progressive = false;
    int restartRows = 0;
    std::array<unsigned char, 4> colour{};
};

std::string libjpegFile(const JpegKind& kind) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &bytes, &size);
    info.image_width = JDIMENSION(kind.size.width());
    info.image_height = JDIMENSION(kind.size.height());
    info.input_components = kind.given == JCS_GRAYSCALE ? 1 : kind.given == JCS_CMYK ? 4 : 3;
    info.in_color_space = kind.given;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, kind.stored);
    info.write_Adobe_marker = kind.adobeMarker;
    jpeg_set_quality(&info, 95, TRUE);
    if (kind.progressive) jpeg_simple_progression(&info);
    info.restart_in_rows = kind.restartRows;
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row;
    for (int x = 0; x < kind.size.width(); ++x)
        row.insert(row.end(), kind.colour.begin(), kind.colour.begin() + info.input_components);
    JSAMPROW rows[1] = {row.data()};
    while (info.next_scanline < info.image_height)
        jpeg_write_scanlines(&info, rows, 1);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string file(reinterpret_cast<const char*>(bytes), size);
    std::free(bytes);
    return file;
}

// Every kind of JPEG a camera or an editing program writes prints in the
// colours the viewer shows: the frame's centre on the rendered sheet is the
// viewer's own decode of the file. Four components are inks, stored inverted
// as Adobe's programs write them (the viewer reads them so, marker or not);
// such a photo goes in decoded, every other as its file.
TEST_F(PdfExport, EveryKindOfJpegPrintsInTheColoursTheViewerShows) {
    // Inverted inks: no cyan, 87 % magenta, 86 % yellow, 13 % black.
    const std::array<unsigned char, 4> red{255, 32, 34, 221};
    const JpegKind kinds[] = {
        {"RGB", {640, 480}, JCS_RGB, JCS_YCbCr, false, false, 0, {60, 150, 210}},
        {"grey", {640, 480}, JCS_GRAYSCALE, JCS_GRAYSCALE, false, false, 0, {90}},
        {"CMYK without Adobe's marker", {640, 480}, JCS_CMYK, JCS_CMYK, false, false, 0, red},
        {"CMYK with Adobe's marker", {640, 480}, JCS_CMYK, JCS_CMYK, true, false, 0, red},
        {"YCCK", {640, 480}, JCS_CMYK, JCS_YCCK, true, false, 0, red},
        {"CMYK in a middle tone",
         {640, 480},
         JCS_CMYK,
         JCS_CMYK,
         true,
         false,
         0,
         {200, 120, 230, 180}},
        {"progressive", {640, 480}, JCS_RGB, JCS_YCbCr, false, true, 0, {200, 120, 40}},
        {"12 MP with restart markers",
         {4000, 3000},
         JCS_RGB,
         JCS_YCbCr,
         false,
         false,
         1,
         {120, 200, 90}},
    };
    Layout layout;
    std::vector<Page> pages;
    std::vector<QColor> shown;
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        const std::string name = std::to_string(i) + ".jpg";
        album.writeMedia(name, libjpegFile(kinds[i]));
        pages.push_back({name, "", "", {kinds[i].name}});
        const QImage viewer = QImageReader(q(album.sozai() + name)).read();
        ASSERT_EQ(viewer.size(), kinds[i].size) << kinds[i].name;
        shown.push_back(viewer.pixelColor(viewer.width() / 2, viewer.height() / 2));
    }
    const fs::path file = exported(pages);
    const std::vector<std::vector<std::string>> images = imageList(file);
    constexpr int dpi = 36;
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        SCOPED_TRACE(kinds[i].name);
        // Stored as its file ("jpeg"), or decoded ("image").
        std::vector<std::string> stored;
        for (const auto& row : images)
            if (row[0] == std::to_string(i + 2) &&
                row[3] == std::to_string(kinds[i].size.width()) &&
                row[4] == std::to_string(kinds[i].size.height()))
                stored.push_back(row[8]);
        EXPECT_EQ(stored, std::vector<std::string>{kinds[i].given == JCS_CMYK ? "image" : "jpeg"});
        const QImage sheet = rendered(file, int(i) + 2, dpi);
        const QPointF centre = layout.pictureOnSheet(kinds[i].size).center() * (dpi / 72.0);
        const QColor printed = sheet.pixelColor(centre.toPoint());
        const QColor want = shown[i];
        EXPECT_NEAR(printed.red(), want.red(), 12)
            << printed.name().toStdString() << " for " << want.name().toStdString();
        EXPECT_NEAR(printed.green(), want.green(), 12);
        EXPECT_NEAR(printed.blue(), want.blue(), 12);
    }
}

// One photo under many page names, as hard links and as copies, is one image
// object drawn on every sheet that shows it; so is a picture that is not a
// JPEG. A different photo is its own.
TEST_F(PdfExport, APhotoShownOnManyPagesIsStoredOnce) {
    const std::string photo = noiseJpeg({640, 480}, 1);
    ASSERT_GT(photo.size(), 150000u);
    album.writeMedia("a.jpg", photo);
    album.writePicture("p.png", QSize(300, 200), QColor(40, 160, 40));
    album.writeMedia("other.jpg", noiseJpeg({640, 480}, 2));
    std::vector<Page> pages{{"a.jpg", "", "", {"0"}}};
    for (int i = 1; i <= 10; ++i) {
        const std::string linked = "l" + std::to_string(i) + ".jpg";
        const std::string copied = "c" + std::to_string(i) + ".jpg";
        fs::create_hard_link(album.sozai() + "a.jpg", album.sozai() + linked);
        fs::copy_file(album.sozai() + "a.jpg", album.sozai() + copied);
        pages.push_back({linked, "", "", {linked}});
        pages.push_back({copied, "", "", {copied}});
    }
    fs::copy_file(album.sozai() + "p.png", album.sozai() + "q.png");
    pages.push_back({"p.png", "", "", {"p"}});
    pages.push_back({"q.png", "", "", {"q"}});
    pages.push_back({"other.jpg", "", "", {"other"}});
    pages.push_back({"a.jpg", "", "", {"again"}});
    const fs::path file = exported(pages);
    EXPECT_EQ(run("qpdf", {"--check", q(file)}).status, 0);

    std::set<int> photoSheets, pngSheets, otherSheets;
    for (int sheet = 2; sheet <= 22; ++sheet)
        photoSheets.insert(sheet);
    photoSheets.insert(26);
    pngSheets = {23, 24};
    otherSheets = {25};
    std::vector<std::vector<std::string>> pictures;
    for (auto& row : imageList(file))
        if ((row[3] == "640" && row[4] == "480" && row[8] == "jpeg") ||
            (row[3] == "300" && row[4] == "200" && row[2] == "image"))
            pictures.push_back(row);
    std::map<std::set<int>, int> objectsBySheets;
    for (const auto& [object, sheets] : sheetsByObject(pictures))
        ++objectsBySheets[sheets];
    EXPECT_EQ(objectsBySheets[photoSheets], 1);
    EXPECT_EQ(objectsBySheets[pngSheets], 1);
    EXPECT_EQ(objectsBySheets[otherSheets], 1);

    // The document holds the photo's bytes once: about what the same album
    // with one page of it weighs, and the other photo.
    const std::uintmax_t all = fs::file_size(file);
    const std::uintmax_t one = fs::file_size(exported({{"a.jpg", "", "", {"0"}}}));
    EXPECT_LT(all, one + 2 * photo.size() + 26 * 20000u) << one << " " << all;
}

// A photo's bytes come back from the PDF as they are in its file, copied by
// the kernel or, where it cannot copy between the two files (an album on
// another file system), read and written by hand chunk after chunk.
TEST_F(PdfExport, APhotoComesBackByteForByteWhoeverCopiesIt) {
    Layout layout;
    // A real JPEG, then more than three chunks of noise after its end.
    std::string photo = halvesJpeg({320, 240}, 1);
    std::mt19937 random(7);
    while (photo.size() < (std::size_t(3) << 20) + 12345)
        photo += char(random());
    const fs::path source = out("photo.jpg");
    testsupport::writeFile(source, photo);
    for (const bool byHand : {false, true}) {
        SCOPED_TRACE(byHand ? "by hand" : "by the kernel");
        PrintPicture picture = readPrintPicture(source);
        ASSERT_EQ(picture.kind, PrintPicture::Kind::jpeg);
        const fs::path draft = out("draft.pdf"), final = out("final.pdf");
        const std::unique_ptr<Book> book = oneSheetDraft(layout, draft, picture);
        kernelCopies = 0;
        kernelCannotCopy = byHand;
        std::string error;
        const bool written = finishDocument(draft, final, "ja", book->photos(), {}, &error);
        kernelCannotCopy = false;
        ASSERT_TRUE(written) << error;
        EXPECT_GT(kernelCopies, 0) << "the kernel's copy was asked for";
        const std::vector<StoredJpeg> jpegs = storedJpegs(final);
        ASSERT_EQ(jpegs.size(), 1u);
        EXPECT_TRUE(jpegs[0].bytes == photo);
    }
}

} // namespace
} // namespace pdf::test
