/*
 * Turns each page's length in seconds into a first frame and a frame count at kFrameRate, rounding
 * each page's running start rather than each length.
 */
#include "video/Frames.h"

#include "video/Mp4Writer.h"

#include <cmath>

namespace video {

std::vector<PageFrames> pageFrames(const std::vector<exportfloor::PageSound>& plans) {
    std::vector<PageFrames> frames;
    double start = 0;
    for (const exportfloor::PageSound& plan : plans) {
        PageFrames page;
        page.page = plan.page;
        // Pages of 2.3 s and 2.3 s get frames 0 and 58 (57.5 rounds up), then 58 and 57, ending on
        // frame 115, which is 4.6 s.
        page.firstFrame = std::llround(start * kFrameRate);
        start += plan.seconds;
        page.frames = std::llround(start * kFrameRate) - page.firstFrame;
        frames.push_back(page);
    }
    return frames;
}

} // namespace video
