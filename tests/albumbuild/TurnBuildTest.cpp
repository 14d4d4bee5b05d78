// Pictures turned in the album: each kind written turned into "sozai" so that
// the viewer shows it turned, a JPEG by its orientation alone (its scan byte
// for byte), and the user's own file never written.
#include "tests/albumbuild/BuildFixture.h"

#include "core/AlbumFile.h"
#include "photos/Photo.h"
#include "photos/PhotoTime.h"
#include "photos/TurnPicture.h"
#include "samplemedia/GifFile.h"
#include "samplemedia/SamplePhotos.h"
#include "samplemedia/SamplePictures.h"
#include "tests/support/QuarterPicture.h"
#include "widgets/PictureLoader.h"

#include <QImage>

#include <functional>
#include <map>
#include <vector>

using namespace albumbuild;

namespace {

using TurnBuild = BuildFixture;
using testsupport::jpegScan;
using testsupport::quarters;

// What the viewer shows of a picture file, at its own size.
QImage viewerShows(const fs::path& file) {
    // The box is far larger than any test picture, so the picture is shown at its own size. RGB32
    // makes pixel colours comparable whatever format the loader returns.
    return widgets::loadPicture(QString::fromStdString(file.string()), QSizeF(1e6, 1e6))
        .image.convertToFormat(QImage::Format_RGB32);
}

// Whether two pictures are alike within tolerance, compared at the middle of
// each of a 4 x 4 grid of cells (away from the edges that JPEG blurs).
::testing::AssertionResult alike(const QImage& shown, const QImage& expected, int tolerance) {
    // A quarter turn swaps width and height, so a wrong turn usually shows up here first.
    if (shown.size() != expected.size())
        return ::testing::AssertionFailure()
               << "size " << shown.width() << "x" << shown.height() << ", expected "
               << expected.width() << "x" << expected.height();
    for (int gy = 0; gy < 4; ++gy)
        for (int gx = 0; gx < 4; ++gx) {
            // Cell centres fall at odd eighths: for a width of 96, x runs 12, 36, 60 and 84.
            const int x = (2 * gx + 1) * shown.width() / 8, y = (2 * gy + 1) * shown.height() / 8;
            const QColor a = shown.pixelColor(x, y), b = expected.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) > tolerance ||
                std::abs(a.green() - b.green()) > tolerance ||
                std::abs(a.blue() - b.blue()) > tolerance)
                return ::testing::AssertionFailure()
                       << "at " << x << "," << y << ": " << a.name().toStdString() << ", expected "
                       << b.name().toStdString();
        }
    return ::testing::AssertionSuccess();
}

// A JPEG with an EXIF block of a camera: little-endian, the maker and the time
// taken (in its own directory) stored past the entries, and no orientation.
void writeCameraJpegWithoutOrientation(const fs::path& file, const QImage& image) {
    // A little-endian TIFF header whose first directory starts at offset 8. put writes a value of
    // size bytes, low byte first, at an offset, growing the string as needed.
    std::string tiff("II*\0\x08\0\0\0", 8);
    auto put = [&](std::size_t at, int size, std::uint32_t value) {
        if (tiff.size() < at + std::size_t(size)) tiff.resize(at + std::size_t(size));
        for (int i = 0; i < size; ++i)
            tiff[at + std::size_t(i)] = char((value >> (8 * i)) & 0xFF);
    };
    // The first directory at 8: Make (ASCII 6, at 50) and the EXIF pointer (at 56).
    put(8, 2, 2);
    put(10, 2, 0x010F), put(12, 2, 2), put(14, 4, 6), put(18, 4, 50);
    put(22, 2, 0x8769), put(24, 2, 4), put(26, 4, 1), put(30, 4, 56);
    // A next-directory offset of 0 ends the chain. The string is then padded from 38 to 50 bytes,
    // where the maker's text goes.
    put(34, 4, 0);
    tiff.resize(50);
    tiff += std::string("Canon\0", 6);
    // The EXIF directory at 56: DateTimeOriginal (ASCII 20, at 74).
    put(56, 2, 1);
    put(58, 2, 0x9003), put(60, 2, 2), put(62, 4, 20), put(66, 4, 74);
    put(70, 4, 0);
    // The string is exactly 74 bytes long here, so the time lands at offset 74, where the entry
    // points.
    tiff += std::string("2024:05:06 07:08:09\0", 20);
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    // A segment's length counts its own two length bytes but not the FF E1 marker.
    const std::size_t length = payload.size() + 2;
    const std::string segment =
        std::string("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
    const QString temp = QString::fromStdString(file.string() + ".plain.jpg");
    ASSERT_TRUE(image.save(temp, "JPEG", 95));
    std::string jpeg = readFile(temp.toStdString());
    fs::remove(temp.toStdString());
    // Placed right after the two-byte start marker, so the EXIF block is the first segment.
    jpeg.insert(2, segment);
    writeFile(file, jpeg);
}

// Walks marker segments from offset 2 until the scan (FF DA) or a byte that is not a marker. It
// returns the first APP1 payload that starts with the EXIF signature, or an empty string.
std::string exifOf(const std::string& jpeg) {
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && std::uint8_t(jpeg[at]) == 0xFF &&
           std::uint8_t(jpeg[at + 1]) != 0xDA) {
        const std::size_t length =
            (std::size_t(std::uint8_t(jpeg[at + 2])) << 8) | std::uint8_t(jpeg[at + 3]);
        const std::string data = jpeg.substr(at + 4, length - 2);
        if (std::uint8_t(jpeg[at + 1]) == 0xE1 && data.starts_with(std::string("Exif\0\0", 6)))
            return data;
        at += 2 + length;
    }
    return {};
}

struct Source {
    std::string name;
    std::function<void(const fs::path&, const QImage&)> write;
    // jpeg: kept lossy, so turning changes only its orientation. exact: lossless, so it must match
    // exactly. phone: converted to an upright JPEG stored under ".jpg".
    enum Kind { jpeg, exact, phone } kind;
};

// Covers a plain JPEG, each orientation 1 to 8, a camera JPEG with EXIF but no orientation, 24-bit
// and 8-bit BMPs, a GIF, a HEIC turned by orientation 6, an AVIF, a PNG and a WebP with EXIF
// orientation 3.
std::vector<Source> pictureTable() {
    std::vector<Source> all;
    all.push_back({"plain.jpg",
                   [](const fs::path& f, const QImage& i) {
                       ASSERT_TRUE(i.save(QString::fromStdString(f.string()), "JPEG", 95));
                   },
                   Source::jpeg});
    for (int o = 1; o <= 8; ++o)
        all.push_back({"orientation" + std::to_string(o) + ".jpg",
                       [o](const fs::path& f, const QImage& i) {
                           samplemedia::writeJpegWithOrientation(f.string(), i, o);
                       },
                       Source::jpeg});
    all.push_back({"camera.jpg", writeCameraJpegWithoutOrientation, Source::jpeg});
    all.push_back({"scan.bmp",
                   [](const fs::path& f, const QImage& i) {
                       ASSERT_TRUE(i.save(QString::fromStdString(f.string()), "BMP"));
                   },
                   Source::exact});
    all.push_back({"scan8.bmp",
                   [](const fs::path& f, const QImage& i) {
                       ASSERT_TRUE(i.convertToFormat(QImage::Format_Indexed8)
                                       .save(QString::fromStdString(f.string()), "BMP"));
                   },
                   Source::exact});
    all.push_back({"drawing.gif",
                   [](const fs::path& f, const QImage& i) {
                       ASSERT_TRUE(samplemedia::writeGif(QString::fromStdString(f.string()), i));
                   },
                   Source::exact});
    all.push_back({"phone.heic",
                   [](const fs::path& f, const QImage& i) {
                       ASSERT_TRUE(samplemedia::writeHeif(f, i, {.orientation = 6}));
                   },
                   Source::phone});
    all.push_back({"phone.avif",
                   [](const fs::path& f, const QImage& i) {
                       ASSERT_TRUE(samplemedia::writeHeif(f, i, {.av1 = true}));
                   },
                   Source::phone});
    all.push_back(
        {"screen.png",
         [](const fs::path& f, const QImage& i) { ASSERT_TRUE(samplemedia::writePng(f, i, 8)); },
         Source::phone});
    all.push_back({"sticker.webp",
                   [](const fs::path& f, const QImage& i) {
                       ASSERT_TRUE(samplemedia::writeWebp(f, {i}, {.exifOrientation = 3}));
                   },
                   Source::phone});
    return all;
}

} // namespace

// For each of a turn left, a turn right and a half turn, the whole album is built again. Each
// stored copy must show what the page showed before, turned the same way. Each JPEG must keep its
// scan bytes, and each source file must stay as it was.
TEST_F(TurnBuild, EveryKindOfPictureIsStoredTurnedAndTheUsersFileStaysAsItWas) {
    const QImage picture = quarters({96, 64});
    const std::vector<Source> table = pictureTable();
    std::map<std::string, std::string> before;
    std::map<std::string, QImage> shownBefore;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const fs::path file = sources / table[i].name;
        table[i].write(file, picture);
        before[table[i].name] = readFile(file);
        // What the page showed before the turn: the viewer's own rendering, or
        // for a phone picture the upright picture the album would store.
        shownBefore[table[i].name] =
            table[i].kind == Source::phone
                ? photos::decodeForBox(file, QSize()).image.convertToFormat(QImage::Format_RGB32)
                : viewerShows(file);
        page(int(i + 1), file.string(), "", "");
    }
    for (int quarterTurns : {-1, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "turned " << quarterTurns);
        // Cleared so that only this pass's turn is recorded for each source.
        request.turns.clear();
        for (const Source& source : table)
            core::addTurn(request.turns, (sources / source.name).string(), quarterTurns);
        const BuildResult result = build();
        ASSERT_TRUE(result.ok) << result.message;
        for (std::size_t i = 0; i < table.size(); ++i) {
            const Source& source = table[i];
            SCOPED_TRACE(source.name);
            // For example, table entry 0 is page 1 and is stored under page 1 and the ending of
            // "plain.jpg". A phone picture is stored under ".jpg".
            const std::string stored = core::storedMediaName(
                int(i + 1), source.kind == Source::phone ? ".jpg" : source.name);
            const fs::path copy = mediaFolder(start) / stored;
            // JPEG and phone pictures are re-encoded or lossy, so each colour channel may differ
            // by up to 24. Lossless kinds must match exactly.
            const int tolerance = source.kind == Source::exact ? 0 : 24;
            EXPECT_TRUE(alike(viewerShows(copy),
                              photos::turnedImage(shownBefore[source.name], quarterTurns),
                              tolerance));
            if (source.kind == Source::jpeg) {
                // Equal scan bytes show the picture data was carried over without being decoded
                // and encoded again.
                const std::string scan = jpegScan(readFile(copy));
                EXPECT_FALSE(scan.empty());
                EXPECT_EQ(scan, jpegScan(before[source.name])) << "the pixels are not decoded";
            }
            EXPECT_EQ(readFile(sources / source.name), before[source.name]);
        }
    }
    // The camera's own EXIF stays readable: nothing in it has moved.
    int camera = 0;
    // The camera's page number is its table position plus one.
    while (table[std::size_t(camera)].name != "camera.jpg")
        ++camera;
    // Read from the copy left by the last pass, the half turn. Its EXIF still yields the original
    // time taken.
    const std::optional<photos::ExifTime> taken = photos::exifTime(
        exifOf(readFile(mediaFolder(start) / core::storedMediaName(camera + 1, ".jpg"))));
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->original, "2024:05:06 07:08:09");
}
