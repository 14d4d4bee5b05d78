// What a page looks like: the picture fitted into the frame, the text beside
// it, and the notice for a picture that cannot be shown.
#include "tests/viewer/ViewerFixture.h"

#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace viewer::test {
namespace {

// The colour the frame shows wherever no picture covers it; margins and empty frames are checked
// against it.
const QColor kFrameGrey(64, 64, 64);
const QColor kRed(220, 0, 0);
const QColor kBlue(0, 0, 200);

// The window as it is drawn, and a point of it given inside the frame.
QColor frameColourAt(ALBUM& album, QPoint inFrame) {
    album.show();
    const QImage shot = album.grab().toImage();
    // The grab covers the whole window, so the point is moved from frame coordinates into window
    // coordinates.
    return shot.pixelColor(album.Frame1->mapTo(&album, inFrame));
}

// Each channel may differ by up to 8, so colours shifted slightly by scaling or a JPEG round trip
// still count as the same.
bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
}

// Frame is 233 x 201 pixels at 15 twips each: 640 x 480 scales to 233 x 174.75, which rounds to
// 175 with 13 above it; 480 x 640 scales to 150.75 x 201, which rounds to 151 with 41 at the left.
TEST(PagePicture, LandscapeAndPortraitPicturesLandWhereTheFitPutsThem) {
    struct Case {
        const char* file;
        QSize pixels;
        QRect expected; // in the frame, in pixels
        // inside is a point the picture covers; margin lies in the frame but outside it, above the
        // landscape picture and left of the portrait one.
        QPoint inside, margin;
    };
    // 640 x 480: 3495 x 2621.25 twips, 196.875 from the top.
    // 480 x 640: 2261.25 x 3015 twips, 616.875 from the left.
    const Case cases[] = {
        {"1.png", {640, 480}, {0, 13, 233, 175}, {116, 100}, {116, 5}},
        {"2.png", {480, 640}, {41, 0, 151, 201}, {116, 100}, {20, 100}},
    };
    AlbumFolder folder;
    folder.writeAlbum({{"1.png", "", "", {"a"}}, {"2.png", "", "", {"b"}}});
    for (const Case& c : cases)
        folder.writePicture(c.file, c.pixels, kRed);
    ViewerRun run(folder.dir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ALBUM& album = run.album();
        EXPECT_TRUE(album.Image1->isVisibleTo(&album));
        // The picture is stretched to its geometry, so the rectangle checked below is what is
        // drawn.
        EXPECT_TRUE(album.Image1->stretch());
        EXPECT_EQ(album.Image1->geometry(), c.expected);
        EXPECT_TRUE(near(frameColourAt(album, c.inside), kRed));
        EXPECT_TRUE(near(frameColourAt(album, c.margin), kFrameGrey));
        // Moves to the next page, which is the next case.
        run.clickNext();
    }
}

TEST(PagePicture, PictureIsRecognisedByItsContentNotItsName) {
    AlbumFolder folder;
    folder.writeAlbum({{"3jpeg", "", "", {"a"}}, {"4.gif", "", "", {"b"}}});
    folder.writePicture("3jpeg", {100, 50}, kBlue, "JPEG");
    folder.writePicture("4.gif", {50, 100}, kRed, "BMP"); // a BMP under a GIF name
    ViewerRun run(folder.dir());
    EXPECT_TRUE(run.album().Image1->isVisibleTo(&run.album()));
    // 100 x 50 fills the width at 233 and is 116.5 high, rounded to 117, and (201 - 117) / 2 gives
    // the top of 42.
    EXPECT_EQ(run.album().Image1->geometry(), QRect(0, 42, 233, 117)); // 3495 x 1747.5
    EXPECT_TRUE(near(frameColourAt(run.album(), {116, 100}), kBlue));
    run.clickNext();
    EXPECT_TRUE(run.album().Image1->isVisibleTo(&run.album()));
    EXPECT_TRUE(near(frameColourAt(run.album(), {116, 100}), kRed));
}

TEST(PagePicture, APictureAfterAPageWithoneAndNoneAfterAPicture) {
    AlbumFolder folder;
    folder.writeAlbum({{"", "", "", {"a"}}, {"2.png", "", "", {"b"}}, {"", "", "", {"c"}}});
    folder.writePicture("2.png", {640, 480}, kRed);
    ViewerRun run(folder.dir());
    ALBUM& album = run.album();
    EXPECT_FALSE(album.Image1->isVisibleTo(&album));

    run.clickNext();
    EXPECT_TRUE(album.Image1->isVisibleTo(&album));
    EXPECT_EQ(album.Image1->geometry(), QRect(0, 13, 233, 175));

    run.clickNext();
    EXPECT_FALSE(album.Image1->isVisibleTo(&album));
    // Leaving a picture page drops the picture, not just hides it, and no notice shows because the
    // page names no picture.
    EXPECT_FALSE(album.Image1->hasPicture());
    EXPECT_FALSE(album.pictureNotice()->isVisibleTo(&album));
    // The corner points and the centre are all grey, so nothing of the page 2 picture is left
    // drawn.
    for (QPoint p : {QPoint(5, 5), QPoint(116, 100), QPoint(228, 196)})
        EXPECT_TRUE(near(frameColourAt(album, p), kFrameGrey)) << p.x() << "," << p.y();
}

TEST(PagePicture, OnePageAlbumLoadsItsPictureAgainAfterTheWrap) {
    AlbumFolder folder;
    folder.writeAlbum({{"1.png", "", "", {"a"}}});
    folder.writePicture("1.png", {480, 640}, kRed);
    ViewerRun run(folder.dir());
    // Rewritten after the window opened, with a new shape and colour, so the geometry and blue
    // after the wrap prove page 1 is read from disk again.
    folder.writePicture("1.png", {640, 480}, kBlue);
    run.clickNext();
    EXPECT_EQ(run.album().Image1->geometry(), QRect(0, 13, 233, 175));
    EXPECT_TRUE(near(frameColourAt(run.album(), {116, 100}), kBlue));
}

// A picture that cannot be shown leaves the frame empty with a small notice
// naming the file; the text and the tune of the page are handled as usual.
TEST(PagePicture, PictureThatCannotBeShownGivesANoticeInTheFrame) {
    struct Case {
        const char* why;
        std::string image;
    };
    // Each case fails differently: no file, text bytes under a .bmp name, only a GIF header, and a
    // real image reached by leaving sozai with "..".
    const Case cases[] = {
        {"missing", "2.png"},
        {"not a picture", "2.bmp"},
        {"truncated header", "2.gif"},
        {"outside sozai", "../outside.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        AlbumFolder folder;
        folder.writeAlbum({{"1.png", "1.mid", "", {"a"}}, {c.image, "2.mid", "", {"海"}}});
        folder.writePicture("1.png", {640, 480}, kRed);
        folder.writeMedia("2.bmp", "this is text, not a picture");
        folder.writeMedia("2.gif", "GIF89a");
        // outside.png is a readable image, so the last case fails only because its path lies
        // outside sozai.
        QImage(10, 10, QImage::Format_RGB32)
            .save(QString::fromStdString((folder.dir() / "outside.png").string()));
        ViewerRun run(folder.dir());
        // Clears page 1's opening commands, so only the commands of the turn are compared.
        run.take();

        run.clickNext();
        ALBUM& album = run.album();
        EXPECT_FALSE(album.Image1->isVisibleTo(&album));
        EXPECT_FALSE(album.Image1->hasPicture());
        EXPECT_TRUE(album.pictureNotice()->isVisibleTo(&album));
        EXPECT_TRUE(album.pictureNotice()->text().contains(QString::fromStdString(c.image)));
        EXPECT_EQ(album.Text1->toPlainText(), QStringLiteral("海\n"));
        // The tune commands are the same as on any turn onto a tune page, so the broken picture
        // changes nothing else.
        EXPECT_EQ(run.take(), (std::vector<std::string>{kSoundOff, kStop, kClose,
                                                        openTune(folder.sozai(), "2.mid"), kPlay}));
        EXPECT_TRUE(run.messages.empty()) << "no modal box on a page turn";

        run.clickNext(); // the notice goes with the page
        EXPECT_FALSE(album.pictureNotice()->isVisibleTo(&album));
        EXPECT_TRUE(album.Image1->isVisibleTo(&album));
    }
}

TEST(PageText, TextShowsItsLinesFromTheFirstAndReplacesThePrevious) {
    std::vector<std::string> many;
    for (int i = 1; i <= 60; ++i)
        many.push_back("行 " + std::to_string(i));
    AlbumFolder folder;
    // The second page's one empty line shows as a single newline, and the third page's 60 lines
    // are enough to need scrolling.
    folder.writeAlbum({{"", "", "", {"夏", "海"}}, {"", "", "", {""}}, {"", "", "", many}});
    ViewerRun run(folder.dir());
    ALBUM& album = run.album();
    EXPECT_EQ(album.Text1->toPlainText(), QStringLiteral("夏\n海\n"));
    EXPECT_EQ(album.Text1->document()->blockCount(), 3); // an empty line after the last

    run.clickNext();
    EXPECT_EQ(album.Text1->toPlainText(), QStringLiteral("\n"));

    run.clickNext();
    // Shown so the scroll bar's visibility and range come from a laid-out text box.
    album.show();
    EXPECT_EQ(album.Text1->document()->blockCount(), 61);
    EXPECT_TRUE(album.Text1->verticalScrollBar()->isVisible());
    // At 0 the text starts scrolled to its first line, even though the maximum shows there is more
    // below.
    EXPECT_EQ(album.Text1->verticalScrollBar()->value(), 0);
    EXPECT_GT(album.Text1->verticalScrollBar()->maximum(), 0);
}

} // namespace
} // namespace viewer::test
