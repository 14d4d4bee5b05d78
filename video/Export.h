#pragma once
// An album folder played into an MP4, page after page, as the viewer shows and
// sounds it. The pages are drawn on the calling thread, which must be the GUI
// thread of a running QApplication; audio and encoding run on a thread of their
// own, pictures are decoded ahead on another.
#include "exportfloor/Export.h"
#include "video/Mp4Writer.h"

#include <cstdint>

namespace video {

inline constexpr double kPixelRatio =
    2; // the window's pixels to the video's: 530 x 378 -> 1060 x 756

// The output is the MP4; the progress comes a few times a second.
struct ExportRequest : exportfloor::TimedExportRequest {
    Mp4Settings settings = Mp4Settings::stills(0, 0); // width and height are the renderer's
};

struct ExportResult : exportfloor::ExportResult {
    std::int64_t frames = 0;
};

ExportResult exportAlbum(const ExportRequest& request);

} // namespace video
