// Camera photos on a page: any size loads, EXIF-rotated photos stand upright
// and fit as the upright picture, and a picture too large to decode gets the
// notice like any picture that cannot be shown.
#include "samplemedia/SamplePictures.h"
#include "tests/support/Pictures.h"
#include "tests/viewer/ViewerFixture.h"

#include <QImage>
#include <gtest/gtest.h>

namespace viewer::test {
namespace {

using samplemedia::kBlue;
using samplemedia::kRed;
using testsupport::near;

QColor frameColourAt(ALBUM& album, QPoint inFrame) {
    album.show();
    const QImage shot = album.grab().toImage();
    return shot.pixelColor(album.Frame1->mapTo(&album, inFrame));
}

TEST(PagePhoto, CameraPhotosStandUprightAndFitLikeTheUprightPicture) {
    struct Case {
        const char* file;
        QRect expected;       // in the frame, in pixels
        QPoint redAt, blueAt; // inside the frame
    };
    // Stored 640 x 480 with a red left half; turned, they fit as 480 x 640.
    const Case cases[] = {
        {"1jpeg", {41, 0, 151, 201}, {116, 50}, {116, 150}}, // orientation 6
        {"2.jpg", {41, 0, 151, 201}, {116, 150}, {116, 50}}, // orientation 8
        {"3.jpg", {0, 13, 233, 175}, {58, 100}, {174, 100}}, // 8000 x 6000
    };
    AlbumFolder folder;
    folder.writeAlbum(
        {{"1jpeg", "", "", {"a"}}, {"2.jpg", "", "", {"b"}}, {"3.jpg", "", "", {"c"}}});
    const QImage stored = samplemedia::halvesPicture({640, 480});
    samplemedia::writeJpegWithOrientation(folder.sozai() + "1jpeg", stored, 6);
    samplemedia::writeJpegWithOrientation(folder.sozai() + "2.jpg", stored, 8);
    samplemedia::writeLargeJpeg(folder.sozai() + "3.jpg", {8000, 6000}, kRed, kBlue);
    ViewerRun run(folder.dir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ALBUM& album = run.album();
        EXPECT_TRUE(album.Image1->isVisibleTo(&album));
        EXPECT_FALSE(album.pictureNotice()->isVisibleTo(&album));
        EXPECT_EQ(album.Image1->geometry(), c.expected);
        EXPECT_TRUE(near(frameColourAt(album, c.redAt), kRed));
        EXPECT_TRUE(near(frameColourAt(album, c.blueAt), kBlue));
        run.clickNext();
    }
}

TEST(PagePhoto, PictureTooLargeToDecodeGivesTheNotice) {
    AlbumFolder folder;
    folder.writeAlbum({{"1.bmp", "", "", {"大きすぎる"}}});
    samplemedia::writeSparseBmp(folder.sozai() + "1.bmp", {12000, 9000});
    ViewerRun run(folder.dir());
    ALBUM& album = run.album();
    EXPECT_FALSE(album.Image1->isVisibleTo(&album));
    EXPECT_FALSE(album.Image1->hasPicture());
    EXPECT_TRUE(album.pictureNotice()->isVisibleTo(&album));
    EXPECT_TRUE(album.pictureNotice()->text().contains(QStringLiteral("1.bmp")));
    EXPECT_EQ(album.Text1->toPlainText(), QStringLiteral("大きすぎる\n"));
    EXPECT_TRUE(run.messages.empty());
}

} // namespace
} // namespace viewer::test
