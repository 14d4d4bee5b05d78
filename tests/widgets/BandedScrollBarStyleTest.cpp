// A tall scroll bar drawn in bands: the same pixels as the style draws, and no
// work handed to Qt's shared thread pool.
#include "widgets/BandedScrollBarStyle.h"

#include <QImage>
#include <QScrollBar>
#include <QSemaphore>
#include <QThreadPool>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

namespace widgets::test {
namespace {

using namespace std::chrono_literals;

// A vertical scroll bar as tall as the editor's page text box, part scrolled,
// so the groove, the handle and both arrows are drawn.
std::unique_ptr<QScrollBar> tallScrollBar(int height) {
    auto bar = std::make_unique<QScrollBar>(Qt::Vertical);
    bar->setRange(0, 100);
    bar->setPageStep(30);
    bar->setValue(40);
    bar->resize(bar->sizeHint().width(), height);
    return bar;
}

TEST(BandedScrollBarStyle, DrawsTheSamePixelsAsTheStyle) {
    // 193 rows: three whole bands and a short one; 64: a single band, drawn
    // as the style draws it.
    for (const int height : {193, 64, 300}) {
        SCOPED_TRACE(height);
        const auto plain = tallScrollBar(height);
        const auto banded = tallScrollBar(height);
        BandedScrollBarStyle style;
        banded->setStyle(&style);
        const QImage expected = plain->grab().toImage();
        const QImage drawn = banded->grab().toImage();
        ASSERT_EQ(drawn.size(), expected.size());
        EXPECT_TRUE(drawn == expected);
    }
}

TEST(BandedScrollBarStyle, DrawsWithoutTheSharedThreadPool) {
    // The pool's one thread is kept busy; a drawing handed to the pool would
    // wait until the busy task gives up.
    QThreadPool* shared = QThreadPool::globalInstance();
    const int sharedThreads = shared->maxThreadCount();
    shared->setMaxThreadCount(1);
    QSemaphore started;
    QSemaphore release;
    shared->start([&] {
        started.release();
        release.tryAcquire(1, 3000);
    });
    started.acquire();

    const auto bar = tallScrollBar(193);
    BandedScrollBarStyle style;
    bar->setStyle(&style);
    const auto start = std::chrono::steady_clock::now();
    bar->grab();
    const auto drawing = std::chrono::steady_clock::now() - start;

    release.release();
    shared->waitForDone();
    shared->setMaxThreadCount(sharedThreads);
    EXPECT_LT(drawing, 1500ms) << "the drawing waited for the shared thread pool";
}

} // namespace
} // namespace widgets::test
