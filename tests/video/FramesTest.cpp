// The page plan on the video's frame grid.
#include "video/Frames.h"
#include "video/Mp4Writer.h"

#include <gtest/gtest.h>

namespace video {
namespace {

TEST(PagePlan, PagesStartOnTheFrameGridAndAddUpToTheWholeDuration) {
    // Lengths in fractions of a frame: each page starts on the frame nearest
    // its exact start, so the rounding never adds up over the pages.
    core::PageTable table{};
    for (int p = 1; p <= 5; ++p)
        table[p].sound = "a.wav";
    const auto plans = exportfloor::planSounds(
        table, 5, "/a/", 1, {}, [](const std::string&, std::string*) { return 0.213; });
    std::int64_t next = 0;
    for (const PageFrames& p : pageFrames(plans)) {
        EXPECT_EQ(p.firstFrame, next) << "page " << p.page;
        next = p.firstFrame + p.frames;
    }
    EXPECT_NEAR(double(next) / kFrameRate, 5 * 1.213, 0.5 / kFrameRate);
}

} // namespace
} // namespace video
