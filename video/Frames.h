#pragma once
// The page plan on the video's frame grid: each page starts on the frame
// nearest its exact start, so the rounding never adds up over the pages.
#include "exportfloor/PagePlan.h"

#include <cstdint>
#include <vector>

namespace video {

struct PageFrames {
    int page = 0;
    std::int64_t firstFrame = 0, frames = 0;
};

std::vector<PageFrames> pageFrames(const std::vector<exportfloor::PageSound>& plans);

} // namespace video
