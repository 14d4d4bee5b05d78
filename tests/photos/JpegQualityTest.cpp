// The JPEG at the lowest quality whose SSIM against the picture is at least
// 0.98: the quality chosen passes and the one below it does not, unless it is
// the lowest the search goes.
#include "photos/JpegQuality.h"
#include "samplemedia/SamplePictures.h"
#include "tests/support/Pictures.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace photos::test {
namespace {

RgbPixels pixelsOf(const QImage& rgb) {
    return {rgb.constBits(), rgb.width(), rgb.height(), rgb.bytesPerLine()};
}

QImage cameraPicture(QSize size, std::uint32_t seed) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("photo.jpg"));
    samplemedia::writeCameraPhoto(file.toStdString(), size, seed);
    return QImage(file).convertToFormat(QImage::Format_RGB888);
}

QImage noisePicture(QSize size) {
    QImage image(size, QImage::Format_RGB888);
    std::mt19937 random(7);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width() * 3; ++x)
            image.scanLine(y)[x] = std::uint8_t(random() & 0xff);
    return image;
}

QImage flatPicture(QSize size) {
    QImage image(size, QImage::Format_RGB888);
    image.fill(QColor(90, 140, 200));
    return image;
}

QImage decoded(const std::string& jpeg) {
    return QImage::fromData(reinterpret_cast<const uchar*>(jpeg.data()), int(jpeg.size()), "JPEG");
}

TEST(JpegQuality, ChoosesTheLowestQualityThatKeepsTheSsim) {
    struct Case {
        const char* what;
        QImage picture;
    };
    const Case cases[] = {
        {"camera-like detail", cameraPicture({640, 480}, 1)},
        {"another scene, odd size", cameraPicture({333, 517}, 2)},
        {"noise", noisePicture({96, 64})},
        {"a flat colour passes at the lowest", flatPicture({64, 48})},
        {"smaller than one window", cameraPicture({5, 3}, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RgbPixels pixels = pixelsOf(c.picture);
        const QualityJpeg jpeg = encodeLowestQuality(pixels);
        ASSERT_FALSE(jpeg.bytes.empty());
        EXPECT_EQ(decoded(jpeg.bytes).size(), c.picture.size());
        EXPECT_GE(jpegSsim(pixels, jpeg.bytes), kMinSsim);
        EXPECT_DOUBLE_EQ(jpeg.ssim, jpegSsim(pixels, jpeg.bytes));
        EXPECT_GE(jpeg.quality, kLowestQuality);
        if (jpeg.quality > kLowestQuality) {
            EXPECT_LT(jpegSsim(pixels, encodeJpeg(pixels, jpeg.quality - 1)), kMinSsim)
                << "quality " << jpeg.quality;
        }
    }
    // A flat colour would survive any quality.
    EXPECT_EQ(encodeLowestQuality(pixelsOf(flatPicture({64, 48}))).quality, kLowestQuality);
}

// A 6 MP picture is searched on a sample of its blocks; the whole picture
// still passes, and the choice is the lowest or the one above it.
TEST(JpegQuality, ALargePictureSearchedOnASampleStillPassesWhole) {
    const QImage picture = cameraPicture({3000, 2000}, 4);
    const RgbPixels pixels = pixelsOf(picture);
    const QualityJpeg jpeg = encodeLowestQuality(pixels);
    ASSERT_FALSE(jpeg.bytes.empty());
    EXPECT_EQ(decoded(jpeg.bytes).size(), picture.size());
    EXPECT_GE(jpegSsim(pixels, jpeg.bytes), kMinSsim);
    EXPECT_LT(jpegSsim(pixels, encodeJpeg(pixels, jpeg.quality - 2)), kMinSsim)
        << "quality " << jpeg.quality;
}

// A sample that misses the picture's detail: every other band of 64 rows is
// grainy, and the sample's tiles all fall in the flat bands. The sample's
// choice fails on the whole, which raises it to the lowest that passes whole.
TEST(JpegQuality, AChoiceTheWholePictureDoesNotKeepIsRaised) {
    QImage picture(1800, 1200, QImage::Format_RGB888);
    std::mt19937 random(11);
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* row = picture.scanLine(y);
        for (int x = 0; x < picture.width() * 3; ++x)
            row[x] = (y / 64) % 2 ? std::uint8_t(100 + random() % 60) : 128;
    }
    const RgbPixels pixels = pixelsOf(picture);
    const QualityJpeg jpeg = encodeLowestQuality(pixels);
    ASSERT_FALSE(jpeg.bytes.empty());
    EXPECT_GT(jpeg.quality, kLowestQuality);
    EXPECT_GE(jpegSsim(pixels, jpeg.bytes), kMinSsim);
    EXPECT_DOUBLE_EQ(jpeg.ssim, jpegSsim(pixels, jpeg.bytes));
    EXPECT_LT(jpegSsim(pixels, encodeJpeg(pixels, jpeg.quality - 1)), kMinSsim)
        << "quality " << jpeg.quality;
}

TEST(JpegQuality, SsimFallsWithTheQualityAndRefusesAnotherPicture) {
    const QImage picture = cameraPicture({320, 240}, 5);
    const RgbPixels pixels = pixelsOf(picture);
    const double high = jpegSsim(pixels, encodeJpeg(pixels, 95));
    const double middle = jpegSsim(pixels, encodeJpeg(pixels, 50));
    const double low = jpegSsim(pixels, encodeJpeg(pixels, 5));
    EXPECT_GT(high, middle);
    EXPECT_GT(middle, low);
    EXPECT_LE(high, 1.0);
    EXPECT_EQ(jpegSsim(pixels, "not a jpeg"), 0.0);
    const QImage other = cameraPicture({160, 120}, 5);
    EXPECT_EQ(jpegSsim(pixels, encodeJpeg(pixelsOf(other), 95)), 0.0); // another size
}

TEST(JpegQuality, TransparencyIsLaidOnWhite) {
    QImage picture(48, 32, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 24; ++x)
            picture.setPixelColor(x, y, QColor(0, 0, 160));
    const QualityJpeg jpeg = encodeLowestQuality(picture);
    const QImage shown = decoded(jpeg.bytes);
    ASSERT_EQ(shown.size(), picture.size());
    EXPECT_TRUE(testsupport::near(shown.pixelColor(8, 16), QColor(0, 0, 160)));
    EXPECT_TRUE(testsupport::near(shown.pixelColor(40, 16), Qt::white));
}

TEST(JpegQuality, AnEmptyPictureGivesNoJpeg) {
    EXPECT_TRUE(encodeLowestQuality(QImage()).bytes.empty());
    EXPECT_TRUE(encodeLowestQuality(RgbPixels{nullptr, 0, 0, 0}).bytes.empty());
}

} // namespace
} // namespace photos::test
