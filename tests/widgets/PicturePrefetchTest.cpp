// A prefetched picture is handed over only when it is what a decode at that
// moment would give; anything else is decoded anew.
#include "widgets/PicturePrefetch.h"
#include "samplemedia/SamplePictures.h"
#include "tests/support/Pictures.h"

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace widgets::test {
namespace {

using namespace samplemedia;
using testsupport::near;

using namespace std::chrono_literals;

const QSizeF kViewerFrame(3495, 3015);
// Files are written, then left alone for longer than this before a prefetch.
constexpr std::chrono::milliseconds kSettle = 100ms;

// Sleeps 50 ms past kSettle so that every file written before the call counts as settled.
void letSettle() {
    std::this_thread::sleep_for(kSettle + 50ms);
}

QString pathIn(const QTemporaryDir& dir, const std::string& name) {
    return dir.filePath(QString::fromStdString(name));
}

void writeBmp(const QString& path, const QImage& image) {
    ASSERT_TRUE(image.save(path, "BMP"));
}

QImage filled(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Two results match only if their success, natural size, image size, every pixel and error text
// all agree.
void expectSamePicture(const LoadedPicture& got, const LoadedPicture& expected) {
    EXPECT_EQ(got.ok(), expected.ok());
    EXPECT_EQ(got.naturalSize, expected.naturalSize);
    EXPECT_EQ(got.image.size(), expected.image.size());
    EXPECT_TRUE(got.image == expected.image);
    EXPECT_EQ(got.error, expected.error);
}

// For a picture, a turned photo, a large JPEG, a file that is not a picture and a missing file, a
// prefetch taken at once must be handed over and equal a fresh decode.
TEST(PicturePrefetch, ServesWhatADecodeNowGives) {
    QTemporaryDir dir;
    writeBmp(pathIn(dir, "landscape.bmp"), halvesPicture({640, 480}));
    writeJpegWithOrientation(pathIn(dir, "turned.jpg").toStdString(), halvesPicture({640, 480}), 6);
    writeLargeJpeg(pathIn(dir, "large.jpg").toStdString(), {8000, 6000}, kRed, kBlue);
    std::ofstream(pathIn(dir, "text.gif").toStdString()) << "not a picture";
    letSettle();
    for (const char* name : {"landscape.bmp", "turned.jpg", "large.jpg", "text.gif", "missing"}) {
        SCOPED_TRACE(name);
        const QString path = pathIn(dir, name);
        // A new prefetch for each name, so served() counts from zero.
        PicturePrefetch prefetch(kSettle);
        prefetch.start(path, kViewerFrame, 1);
        // Taken at once: a decode under way is waited for, never handed over half done.
        const LoadedPicture served = prefetch.take(path, kViewerFrame, 1);
        EXPECT_EQ(prefetch.served(), 1);
        expectSamePicture(served, loadPicture(path, kViewerFrame, 1));
    }
}

TEST(PicturePrefetch, FileChangedAfterThePrefetchIsDecodedAnew) {
    struct Case {
        const char* what;
        std::function<void(const QString&path, const QTemporaryDir&dir)> before, change;
    };
    const QImage landscape = halvesPicture({640, 480});
    const Case cases[] = {
        // The same number of bytes: only the times tell.
        {"rewritten with other pixels", [&](auto& p, auto&) { writeBmp(p, landscape); },
         [](auto& p, auto&) {
             writeBmp(p, filled({640, 480}, kBlue));
         }},
        {"rewritten turned on its side", [&](auto& p, auto&) { writeBmp(p, landscape); },
         [](auto& p, auto&) {
             // The new size differs, so the natural size a fresh decode gives differs from the
             // prefetched one.
             writeBmp(p, filled({480, 640}, kRed));
         }},
        {"replaced by another file",
         [&](auto& p, auto& d) {
             writeBmp(p, landscape);
             writeBmp(pathIn(d, "other"), filled({640, 480}, kBlue));
         },
         [](auto& p, auto& d) {
             // The rename puts a different file under the same path after the prefetch has read
             // the first one.
             std::filesystem::rename(pathIn(d, "other").toStdString(), p.toStdString());
         }},
        {"removed", [&](auto& p, auto&) { writeBmp(p, landscape); },
         [](auto& p, auto&) { std::filesystem::remove(p.toStdString()); }},
        {"missing, then written", [](auto&, auto&) {},
         [&](auto& p, auto&) { writeBmp(p, landscape); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = pathIn(dir, "page");
        // Each case sets the file up, lets it settle, prefetches, and only then changes it.
        c.before(path, dir);
        letSettle();
        PicturePrefetch prefetch(kSettle);
        prefetch.start(path, kViewerFrame, 1);
        // Waiting for the decode to finish makes sure the prefetch read the file as it was before
        // the change.
        prefetch.wait();
        c.change(path, dir);
        const LoadedPicture taken = prefetch.take(path, kViewerFrame, 1);
        EXPECT_EQ(prefetch.served(), 0);
        // Not served, so the picture must be a decode of the file as it is now, including a
        // failure when it was removed.
        expectSamePicture(taken, loadPicture(path, kViewerFrame, 1));
    }
}

// A prefetch of page.bmp at the viewer frame and ratio 1 is asked for with one of the three keys
// changed; none may be served.
TEST(PicturePrefetch, OnlyTheSameFileFrameAndPixelRatioAreServed) {
    struct Case {
        const char* what;
        const char* name;
        QSizeF frame;
        qreal pixelRatio;
    };
    const Case cases[] = {
        {"another file", "other.bmp", kViewerFrame, 1},
        {"another frame", "page.bmp", {1500, 1500}, 1},
        {"another pixel ratio", "page.bmp", kViewerFrame, 2},
    };
    QTemporaryDir dir;
    writeBmp(pathIn(dir, "page.bmp"), halvesPicture({640, 480}));
    writeBmp(pathIn(dir, "other.bmp"), filled({480, 640}, kBlue));
    letSettle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PicturePrefetch prefetch(kSettle);
        // The prefetch is always for the same file, frame and ratio; only the take differs.
        prefetch.start(pathIn(dir, "page.bmp"), kViewerFrame, 1);
        prefetch.wait();
        const QString path = pathIn(dir, c.name);
        const LoadedPicture taken = prefetch.take(path, c.frame, c.pixelRatio);
        EXPECT_EQ(prefetch.served(), 0);
        expectSamePicture(taken, loadPicture(path, c.frame, c.pixelRatio));
    }
}

// The second start replaces the first, so first.jpg is decoded anew (served stays 0) and only
// second.bmp is handed over (served becomes 1).
TEST(PicturePrefetch, ALaterPrefetchReplacesAnEarlierOne) {
    QTemporaryDir dir;
    writeLargeJpeg(pathIn(dir, "first.jpg").toStdString(), {8000, 6000}, kRed, kBlue);
    writeBmp(pathIn(dir, "second.bmp"), filled({480, 640}, kBlue));
    letSettle();
    PicturePrefetch prefetch(kSettle);
    prefetch.start(pathIn(dir, "first.jpg"), kViewerFrame, 1);
    prefetch.start(pathIn(dir, "second.bmp"), kViewerFrame, 1);
    expectSamePicture(prefetch.take(pathIn(dir, "first.jpg"), kViewerFrame, 1),
                      loadPicture(pathIn(dir, "first.jpg"), kViewerFrame, 1));
    EXPECT_EQ(prefetch.served(), 0);
    expectSamePicture(prefetch.take(pathIn(dir, "second.bmp"), kViewerFrame, 1),
                      loadPicture(pathIn(dir, "second.bmp"), kViewerFrame, 1));
    EXPECT_EQ(prefetch.served(), 1);
}

// A second change within the same timestamp tick would leave the stamp as it
// was, so a file changed just before its prefetch began is decoded again.
TEST(PicturePrefetch, FileChangedJustBeforeThePrefetchIsNotTrusted) {
    QTemporaryDir dir;
    const QString path = pathIn(dir, "page.bmp");
    writeBmp(path, halvesPicture({640, 480}));
    // The file was written a moment ago, well within the 10 second settle time, and no letSettle
    // is called, so the prefetch must not be trusted and served stays 0.
    PicturePrefetch prefetch(std::chrono::seconds(10));
    prefetch.start(path, kViewerFrame, 1);
    expectSamePicture(prefetch.take(path, kViewerFrame, 1), loadPicture(path, kViewerFrame, 1));
    EXPECT_EQ(prefetch.served(), 0);
}

} // namespace
} // namespace widgets::test
