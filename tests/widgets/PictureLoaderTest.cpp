// Pictures are decoded at the size they are shown, camera photos of any size
// load, and photos with an EXIF orientation stand upright.
#include "widgets/PictureLoader.h"
#include "samplemedia/SamplePictures.h"
#include "tests/support/Pictures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace widgets::test {
namespace {

using namespace samplemedia;
using testsupport::near;

const QSizeF kViewerFrame(3495, 3015);

std::string pathIn(const QTemporaryDir& dir, const char* name) {
    return dir.filePath(QString::fromLatin1(name)).toStdString();
}

QColor colourAt(const QImage& image, double fx, double fy) {
    return image.pixelColor(int(fx * image.width()), int(fy * image.height()));
}

TEST(PictureDecode, DecodesAtTheShownSizeInDevicePixelsAndKeepsTheNaturalSize) {
    struct Case {
        const char* what;
        QSize stored;
        qreal pixelRatio;
        QSize decoded;
    };
    const Case cases[] = {
        {"reduced to the frame", {640, 480}, 1, {233, 175}},
        {"twice as many pixels on a dense screen", {640, 480}, 2, {466, 350}},
        {"exactly the frame", {233, 201}, 1, {233, 201}},
        {"smaller than the frame is not enlarged", {100, 50}, 1, {100, 50}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = pathIn(dir, "picture");
        ASSERT_TRUE(halvesPicture(c.stored).save(QString::fromStdString(path), "BMP"));
        const LoadedPicture picture =
            loadPicture(QString::fromStdString(path), kViewerFrame, c.pixelRatio);
        ASSERT_TRUE(picture.ok()) << picture.error.toStdString();
        EXPECT_EQ(picture.naturalSize, c.stored);
        EXPECT_EQ(picture.image.size(), c.decoded);
        EXPECT_TRUE(near(colourAt(picture.image, 0.25, 0.5), kRed));
        EXPECT_TRUE(near(colourAt(picture.image, 0.75, 0.5), kBlue));
    }
}

// Qt refuses to allocate more than 128 MB for a picture by default, which an
// 8000 x 6000 photo needs at full size; decoded at the shown size it fits.
TEST(PictureDecode, PhotosFarBeyondQtsDefaultLimitLoad) {
    struct Case {
        const char* what;
        QSize size;
        qreal pixelRatio;
        QSize decoded;
        bool halves; // red and blue halves, else black
    };
    const Case cases[] = {
        {"48 MP JPEG", {8000, 6000}, 1, {233, 175}, true},
        {"48 MP JPEG on a dense screen", {8000, 6000}, 2, {466, 350}, true},
        {"108 MP JPEG", {12000, 9000}, 1, {233, 175}, true},
        {"48 MP BMP, decoded whole then reduced", {8000, 6000}, 1, {233, 175}, false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = pathIn(dir, "photo");
        if (c.halves)
            writeLargeJpeg(path, c.size, kRed, kBlue);
        else
            writeSparseBmp(path, c.size);
        EXPECT_EQ(readPictureSize(QString::fromStdString(path)), c.size);
        const LoadedPicture picture =
            loadPicture(QString::fromStdString(path), kViewerFrame, c.pixelRatio);
        ASSERT_TRUE(picture.ok()) << picture.error.toStdString();
        EXPECT_EQ(picture.naturalSize, c.size);
        EXPECT_EQ(picture.image.size(), c.decoded);
        EXPECT_TRUE(near(colourAt(picture.image, 0.25, 0.5), c.halves ? kRed : Qt::black));
        EXPECT_TRUE(near(colourAt(picture.image, 0.75, 0.5), c.halves ? kBlue : Qt::black));
    }
}

// A format that cannot be decoded at a smaller size is decoded whole first; past
// the loader's limit it is refused with a reason instead of taking the memory.
TEST(PictureDecode, UncompressedPictureBeyondTheLimitIsRefusedWithAReason) {
    QTemporaryDir dir;
    const std::string path = pathIn(dir, "huge.bmp");
    writeSparseBmp(path, {12000, 9000}); // 432 MB decoded
    const LoadedPicture picture = loadPicture(QString::fromStdString(path), kViewerFrame);
    EXPECT_FALSE(picture.ok());
    EXPECT_FALSE(picture.error.isEmpty());
    EXPECT_FALSE(picture.naturalSize.isValid());
}

// The orientations that turn the picture sideways are the traps: the header
// gives the stored size, and the decode size applies before the turn.
TEST(PictureDecode, ExifOrientationStandsThePhotoUprightAndFitsItUpright) {
    enum Side { left, right, top, bottom };
    struct Case {
        int orientation;
        QSize upright;
        QSize decoded;
        Side red; // where the stored left half ends up; the blue half is opposite
    };
    const Case cases[] = {
        {1, {640, 480}, {233, 175}, left},   {3, {640, 480}, {233, 175}, right},
        {5, {480, 640}, {151, 201}, top},    {6, {480, 640}, {151, 201}, top},
        {7, {480, 640}, {151, 201}, bottom}, {8, {480, 640}, {151, 201}, bottom},
    };
    const QPointF at[] = {{0.25, 0.5}, {0.75, 0.5}, {0.5, 0.25}, {0.5, 0.75}};
    const Side opposite[] = {right, left, bottom, top};
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        const std::string path = pathIn(dir, "photo.jpg");
        writeJpegWithOrientation(path, halvesPicture({640, 480}), c.orientation);
        EXPECT_EQ(readPictureSize(QString::fromStdString(path)), c.upright);
        const LoadedPicture picture = loadPicture(QString::fromStdString(path), kViewerFrame);
        ASSERT_TRUE(picture.ok()) << picture.error.toStdString();
        EXPECT_EQ(picture.naturalSize, c.upright);
        EXPECT_EQ(picture.image.size(), c.decoded);
        const QPointF red = at[c.red], blue = at[opposite[c.red]];
        EXPECT_TRUE(near(colourAt(picture.image, red.x(), red.y()), kRed));
        EXPECT_TRUE(near(colourAt(picture.image, blue.x(), blue.y()), kBlue));
    }
}

TEST(PictureDecode, NothingToShowGivesNoPicture) {
    QTemporaryDir dir;
    EXPECT_FALSE(loadPicture({}, kViewerFrame).ok());
    EXPECT_TRUE(loadPicture({}, kViewerFrame).error.isEmpty()) << "an empty path is no error";
    const LoadedPicture missing =
        loadPicture(QString::fromStdString(pathIn(dir, "none")), kViewerFrame);
    EXPECT_FALSE(missing.ok());
    EXPECT_FALSE(missing.error.isEmpty());
}

} // namespace
} // namespace widgets::test
