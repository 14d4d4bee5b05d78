// The next page's picture is decoded ahead in the background, started from the
// event loop once the page is painted; what the window shows and sends is
// exactly what it shows and sends without that.
#include "samplemedia/SamplePictures.h"
#include "tests/viewer/ViewerFixture.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>
#include <thread>

namespace viewer::test {
namespace {

using samplemedia::kBlue;
using samplemedia::kRed;

// What one page looks like and what presenting it sent.
struct Shown {
    QImage picture;
    QRect geometry;
    bool visible = false, stretch = false, notice = false;
    QString noticeText, text;
    std::vector<std::string> calls;
    bool operator==(const Shown&) const = default;
};

Shown shown(ALBUM& album, media::RecordingMedia& media) {
    return {album.Image1->picture(),
            album.Image1->geometry(),
            album.Image1->isVisibleTo(&album),
            album.Image1->stretch(),
            album.pictureNotice()->isVisibleTo(&album),
            album.pictureNotice()->text(),
            album.Text1->toPlainText(),
            media.take()};
}

// The window's prefetch trusts only files left alone for a while, so the
// albums are written once and then left to settle.
class PagePrefetch : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        pages = new AlbumFolder;
        pages->writeAlbum({{"1.jpg", "1.mid", "", {"一"}},
                           {"2jpeg", "true", "", {"二"}},
                           {"3.bmp", "3.mid", "", {"三"}}, // missing
                           {"", "", "", {"四"}},
                           {"5.gif", "5.mid", "", {"五"}}, // a BMP under a GIF name
                           {"6.jpg", "true", "", {"六"}}});
        const QImage halves = samplemedia::halvesPicture({640, 480});
        samplemedia::writeJpegWithOrientation(pages->sozai() + "1.jpg", halves, 1);
        samplemedia::writeJpegWithOrientation(pages->sozai() + "2jpeg", halves, 6);
        pages->writePicture("5.gif", {480, 640}, kBlue, "BMP");
        samplemedia::writeLargeJpeg(pages->sozai() + "6.jpg", {8000, 6000}, kRed, kBlue);

        changing = new AlbumFolder;
        changing->writeAlbum({{"1.bmp", "", "", {"a"}}, {"2.bmp", "", "", {"b"}}});
        changing->writePicture("1.bmp", {100, 50}, kRed, "BMP");
        changing->writePicture("2.bmp", {640, 480}, kRed, "BMP");

        std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    }
    static void TearDownTestSuite() {
        delete pages;
        delete changing;
    }
    static AlbumFolder* pages;
    static AlbumFolder* changing;
};
AlbumFolder* PagePrefetch::pages = nullptr;
AlbumFolder* PagePrefetch::changing = nullptr;

TEST_F(PagePrefetch, PrefetchedPagesShowAndSendWhatColdPagesDo) {
    constexpr int kSteps = 8; // every page, the wrap, and page 2 once more
    auto pageThrough = [](bool prefetch, int* served) {
        CurrentDir cwd(pages->dir());
        media::RecordingMedia media;
        testsupport::CapturedMessages messages;
        ViewerContext context{media, messages, {}, prefetch};
        auto* album = new ALBUM(context);
        QApplication::processEvents(); // the event loop starts the prefetch
        std::vector<Shown> steps{shown(*album, media)};
        while (int(steps.size()) < kSteps) {
            QTest::mouseClick(album->Label4, Qt::LeftButton);
            QApplication::processEvents();
            steps.push_back(shown(*album, media));
        }
        *served = album->picturePrefetch().served();
        delete album;
        return steps;
    };
    int coldServed = 0, warmServed = 0;
    const std::vector<Shown> cold = pageThrough(false, &coldServed);
    const std::vector<Shown> warm = pageThrough(true, &warmServed);
    EXPECT_EQ(coldServed, 0);
    EXPECT_EQ(warmServed, 6) << "pages 2, 3, 5, 6, 1 and 2 again come from the prefetch";
    for (int i = 0; i < kSteps; ++i) {
        SCOPED_TRACE("step " + std::to_string(i + 1));
        EXPECT_TRUE(warm[i] == cold[i]);
        EXPECT_EQ(warm[i].geometry, cold[i].geometry);
        EXPECT_EQ(warm[i].calls, cold[i].calls);
    }
    EXPECT_EQ(cold[1].geometry, QRect(41, 0, 151, 201)) << "the turned photo fits upright";
    EXPECT_TRUE(cold[2].notice) << "the missing picture still gets its notice";
}

TEST_F(PagePrefetch, PictureChangedOnDiskAfterItsPrefetchIsDecodedAnew) {
    ViewerRun run(changing->dir());
    ALBUM& album = run.album();
    QApplication::processEvents();
    album.picturePrefetch().wait();
    // The same number of bytes, turned on its side and blue.
    changing->writePicture("2.bmp", {480, 640}, kBlue, "BMP");
    run.clickNext();
    QApplication::processEvents();
    EXPECT_EQ(album.picturePrefetch().served(), 0);
    EXPECT_EQ(album.Image1->geometry(), QRect(41, 0, 151, 201));
    EXPECT_EQ(album.Image1->picture().pixelColor(75, 100), kBlue);
    run.clickNext(); // page 1, left alone, comes from the prefetch
    EXPECT_EQ(album.picturePrefetch().served(), 1);
    EXPECT_EQ(album.Image1->picture().pixelColor(50, 25), kRed);
}

TEST_F(PagePrefetch, ClosingTheWindowWhileAPrefetchRunsIsSafe) {
    ViewerRun run(pages->dir());
    for (int i = 0; i < 4; ++i)
        run.clickNext();
    QApplication::processEvents(); // page 5 is shown; the large photo of page 6 is being decoded
    run.close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(run.open());
    EXPECT_EQ(run.take().back(), kSoundOff);
}

} // namespace
} // namespace viewer::test
