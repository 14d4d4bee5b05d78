// The album's copy of a picture turned: a JPEG's head as every reader takes
// its orientation, whatever EXIF it had; an animated, interlaced GIF and a BMP
// of two colours pixel for pixel; and what cannot be turned says why.
#include "photos/TurnPicture.h"

#include "core/PictureTurn.h"
#include "photos/JpegOrientation.h"
#include "samplemedia/SamplePictures.h"
#include "tests/support/Files.h"
#include "tests/support/QuarterPicture.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <functional>

namespace photos::test {
namespace {

namespace fs = std::filesystem;
using testsupport::quarters;
using testsupport::readFile;
using testsupport::writeFile;
using namespace std::string_literals;

// Builds a JPEG marker segment: FF, the marker, then a big-endian length that counts its own two
// bytes as well as the data, so 10 data bytes give a length of 12, written as 00 0C.
std::string segment(unsigned char marker, const std::string& data) {
    const std::size_t length = data.size() + 2;
    return std::string{char(0xFF), char(marker), char(length >> 8), char(length & 0xFF)} + data;
}

// A plain JPEG (a JFIF APP0, no EXIF) with segments put right after its APP0.
std::string jpegWith(const std::string& segments) {
    // Encodes the quarters picture with Qt into memory, so every case starts from the same plain
    // JPEG.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(quarters({48, 32}).save(&buffer, "JPEG"));
    std::string jpeg(bytes.constData(), std::size_t(bytes.size()));
    // Bytes 0 and 1 are the start of image, so byte 3 is the first marker's code. Unless it is
    // APP0, the insertion point worked out below would land in the wrong place.
    EXPECT_EQ(std::uint8_t(jpeg[3]), 0xE0) << "Qt writes JFIF first";
    // The APP0 length at bytes 4 and 5 includes those two bytes, so APP0 ends at 4 plus that
    // length. A length of 16 puts the inserted segments at offset 20, ahead of everything Qt wrote
    // after APP0.
    const std::size_t afterApp0 =
        4 + ((std::size_t(std::uint8_t(jpeg[4])) << 8) | std::uint8_t(jpeg[5]));
    jpeg.insert(afterApp0, segments);
    return jpeg;
}

// The orientation Qt's reader (the viewer's) takes from a JPEG: 1 to 8.
int orientationQtReads(const std::string& jpeg) {
    // With auto-transform on, the reader reports the transformation it takes from the file's EXIF.
    // The switch maps it back to an EXIF orientation number, and any other value counts as 1.
    QByteArray bytes(jpeg.data(), qsizetype(jpeg.size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(true);
    using T = QImageIOHandler::Transformation;
    switch (int(reader.transformation())) {
    case T::TransformationMirror:
        return 2;
    case T::TransformationRotate180:
        return 3;
    case T::TransformationFlip:
        return 4;
    case T::TransformationFlipAndRotate90:
        return 5;
    case T::TransformationRotate90:
        return 6;
    case T::TransformationMirrorAndRotate90:
        return 7;
    case T::TransformationRotate270:
        return 8;
    default:
        return 1;
    }
}

OrientedJpeg orient(const std::string& jpeg, int quarterTurns) {
    return orientJpeg(formats::InMemory(jpeg), quarterTurns);
}

// Builds a little-endian TIFF: the "II*" header with its first directory at offset 8, a two-byte
// entry count, then for each entry its tag, type, count and value as 2, 2, 4 and 4 bytes, and a
// zero next-directory offset. Each value sits in the entry's own four-byte field.
std::string tiffLittle(const std::vector<std::array<std::uint32_t, 4>>& entries) {
    std::string tiff("II*\0\x08\0\0\0", 8);
    // Writes value low byte first, size bytes long.
    auto put = [&](int size, std::uint32_t value) {
        for (int i = 0; i < size; ++i)
            tiff += char((value >> (8 * i)) & 0xFF);
    };
    put(2, std::uint32_t(entries.size()));
    for (const auto& e : entries) {
        put(2, e[0]);
        put(2, e[1]);
        put(4, e[2]);
        put(4, e[3]);
    }
    put(4, 0);
    return tiff;
}

// Given with its length, so both trailing NUL bytes of the EXIF identifier are kept.
const std::string kExif("Exif\0\0", 6);

TEST(TurnJpeg, EveryReaderTakesTheTurnedOrientationWhateverTheExifWas) {
    const std::string xmp = segment(0xE1, "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>"s);
    struct Case {
        const char* name;
        std::string jpeg;
        // The table's value, which is 1 wherever Qt takes no orientation from the EXIF, as with a
        // LONG or a block that is no TIFF.
        int before; // as Qt reads it
    } cases[] = {
        {"no EXIF", jpegWith(""), 1},
        {"XMP first, no EXIF", jpegWith(xmp), 1},
        {"orientation 7 big-endian",
         jpegWith(segment(0xE1, kExif + samplemedia::exifBlock(7).toStdString())), 7},
        {"little-endian without orientation",
         jpegWith(
             segment(0xE1, kExif + tiffLittle({{0x0100, 3, 1, 48}, {0x0131, 2, 4, 0x00617A}}))),
         1},
        {"orientation as a LONG", jpegWith(segment(0xE1, kExif + tiffLittle({{0x0112, 4, 1, 6}}))),
         1},
        {"EXIF that is no TIFF", jpegWith(segment(0xE1, kExif + "garbage")), 1},
        {"fill bytes before the EXIF",
         jpegWith("\xFF\xFF"s + segment(0xE1, kExif + samplemedia::exifBlock(7).toStdString())), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Checked first, so each case really starts from the orientation its name claims.
        ASSERT_EQ(orientationQtReads(c.jpeg), c.before);
        for (int quarterTurns : {1, 2, 3}) {
            const OrientedJpeg turned = orient(c.jpeg, quarterTurns);
            ASSERT_TRUE(turned.ok()) << turned.error;
            // Only the head is new. From scanAt onward the original bytes are reused as they are,
            // so the scan must start exactly there.
            const std::string file = turned.head + c.jpeg.substr(std::size_t(turned.scanAt));
            EXPECT_EQ(orientationQtReads(file), core::turnedOrientation(c.before, quarterTurns))
                << "turned " << quarterTurns;
            // The byte after scanAt must be DA, so scanAt points at an FF DA start-of-scan marker.
            EXPECT_EQ(std::uint8_t(c.jpeg[std::size_t(turned.scanAt) + 1]), 0xDA);
            EXPECT_FALSE(
                QImage::fromData(QByteArray(file.data(), qsizetype(file.size()))).isNull());
        }
    }
}

TEST(TurnJpeg, AHeadThatCannotBeReadIsRefused) {
    const std::string good = jpegWith("");
    // Offset of the first start-of-scan marker. Several cases cut the file there.
    std::size_t scan = good.find("\xFF\xDA");
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut inside its markers", good.substr(0, 40)},
        {"cut before its scan", good.substr(0, scan)},
        {"a length past the end", good.substr(0, 20) + "\xFF\xE2\xFF\xF0"},
        {"no frame", "\xFF\xD8" + segment(0xE0, "JFIF") + "\xFF\xDA\x00\x02"},
        {"the end of image before its scan", good.substr(0, scan) + "\xFF\xD9"},
        {"a second start of image", jpegWith("\xFF\xD8"s)},
        {"no JPEG", "GIF89a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each of these heads must be refused; one quarter turn is enough to show it.
        EXPECT_FALSE(orient(c.bytes, 1).ok());
    }
}

// A GIF of two frames through giflib: the first interlaced over the whole
// screen, the second a patch of other colours at an offset.
std::string animatedGif(QSize screen, QRect patch) {
    std::string out;
    int error = 0;
    // giflib hands every encoded block to this callback, which appends it to out through UserData.
    // Returning n reports all bytes as written.
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* g, const GifByteType* b, int n) {
            static_cast<std::string*>(g->UserData)
                ->append(reinterpret_cast<const char*>(b), std::size_t(n));
            return n;
        },
        &error);
    // Pixel index is 0 or 1 for the left or right half, plus 0 or 2 for the top or bottom half, so
    // each quarter has its own colour.
    GifColorType colours[4] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 255, 0}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    // Selects GIF89, which the graphics control extension below belongs to.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, screen.width(), screen.height(), 8, 0, map);
    std::vector<GifPixelType> row(std::size_t(screen.width()));
    EGifPutImageDesc(gif, 0, 0, screen.width(), screen.height(), true, nullptr);
    // Interlaced: the rows in the order of the four passes.
    for (int pass : {0, 1, 2, 3})
        for (int y = std::array{0, 4, 2, 1}[std::size_t(pass)]; y < screen.height();
             y += std::array{8, 8, 4, 2}[std::size_t(pass)]) {
            // With height 12 the passes write rows 0 and 8, then 4, then 2, 6 and 10, then the odd
            // rows, so each row is written once, in interlaced order.
            for (int x = 0; x < screen.width(); ++x)
                row[std::size_t(x)] = GifPixelType((x < screen.width() / 2 ? 0 : 1) +
                                                   (y < screen.height() / 2 ? 0 : 2));
            EGifPutLine(gif, row.data(), screen.width());
        }
    // Graphics control extension: no flags, a delay of 10 hundredths of a second (low byte first),
    // transparent index 0.
    const char delay[4] = {0, 10, 0, 0};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, delay);
    // Second frame, not interlaced, placed at the patch's offset. Colours cycle along the
    // diagonals with (x + y) % 4.
    EGifPutImageDesc(gif, patch.x(), patch.y(), patch.width(), patch.height(), false, nullptr);
    for (int y = 0; y < patch.height(); ++y) {
        for (int x = 0; x < patch.width(); ++x)
            row[std::size_t(x)] = GifPixelType((x + y) % 4);
        EGifPutLine(gif, row.data(), patch.width());
    }
    // Closing writes the trailer into out. The colour map is freed only after that.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

std::vector<QImage> framesOf(const fs::path& file) {
    // Reads frames until the reader gives a null image. Converting each to RGB32 makes frames
    // comparable whatever format the reader returns.
    QImageReader reader(QString::fromStdString(file.string()));
    std::vector<QImage> frames;
    for (QImage frame; !(frame = reader.read()).isNull();)
        frames.push_back(frame.convertToFormat(QImage::Format_RGB32));
    return frames;
}

// Each test gets its own temporary directory, which QTemporaryDir removes when the fixture goes.
class TurnFile : public ::testing::Test {
  protected:
    fs::path file(const char* name) const { return fs::path(dir_.path().toStdString()) / name; }

  private:
    QTemporaryDir dir_;
};

TEST_F(TurnFile, AnAnimatedGifKeepsEveryFramePixelForPixel) {
    // The 5 by 7 patch at (13, 3) stays inside the 20 by 12 screen, ending at column 18 and row
    // 10.
    writeFile(file("moving.gif"), animatedGif({20, 12}, {13, 3, 5, 7}));
    const std::vector<QImage> before = framesOf(file("moving.gif"));
    ASSERT_EQ(before.size(), 2u);
    for (int quarterTurns : {1, 2, 3}) {
        SCOPED_TRACE(quarterTurns);
        const TurnedPicture turned = turnPicture(file("moving.gif"), quarterTurns);
        ASSERT_TRUE(turned.ok()) << turned.error;
        EXPECT_EQ(turned.restFrom, -1);
        writeFile(file("turned.gif"), turned.bytes);
        const std::vector<QImage> after = framesOf(file("turned.gif"));
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(after[i], turnedImage(before[i], quarterTurns)) << "frame " << i;
    }
}

TEST_F(TurnFile, ABmpOfTwoColoursKeepsItsPixelsAndItsDepth) {
    // Threshold dithering sets each pixel to black or white with no dither pattern. A width of 33
    // leaves each one-bit row ending in a partly filled byte.
    QImage mono = quarters({33, 17}).convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    ASSERT_TRUE(mono.save(QString::fromStdString(file("two.bmp").string()), "BMP"));
    // Read back from the file, so the comparison starts from what the BMP holds.
    const QImage before = QImage(QString::fromStdString(file("two.bmp").string()));
    const TurnedPicture turned = turnPicture(file("two.bmp"), 1);
    ASSERT_TRUE(turned.ok()) << turned.error;
    writeFile(file("turned.bmp"), turned.bytes);
    const QImage after(QString::fromStdString(file("turned.bmp").string()));
    // The turned file must still be one bit deep, not widened to more colours.
    EXPECT_EQ(after.depth(), before.depth());
    EXPECT_EQ(after.convertToFormat(QImage::Format_RGB32),
              turnedImage(before, 1).convertToFormat(QImage::Format_RGB32));
}

TEST_F(TurnFile, WhatCannotBeTurnedSaysWhy) {
    writeFile(file("text.jpg"), "not a picture");
    // The first 40 bytes of a valid GIF, cut off inside its data.
    writeFile(file("cut.gif"), animatedGif({20, 12}, {1, 1, 4, 4}).substr(0, 40));
    for (const char* name : {"gone.jpg", "text.jpg", "cut.gif"}) {
        SCOPED_TRACE(name);
        const TurnedPicture turned = turnPicture(file(name), 1);
        EXPECT_FALSE(turned.ok());
        EXPECT_TRUE(turned.bytes.empty());
    }
    // A missing file gets this exact message. For a file that is there but no picture, only a
    // non-empty reason is required.
    EXPECT_EQ(turnProblem(file("gone.jpg")), "ファイルが見つかりません。");
    EXPECT_FALSE(turnProblem(file("text.jpg")).empty());
}

} // namespace
} // namespace photos::test
