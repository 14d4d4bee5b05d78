#pragma once
// An album folder played into an MP4, page after page, as the viewer shows and
// sounds it. The pages are drawn on the calling thread, which must be the GUI
// thread of a running QApplication; audio and encoding run on a thread of their
// own, pictures are decoded ahead on another.
#include "cli/Terminal.h"
#include "core/PageModel.h"
#include "video/Mp4Writer.h"
#include "video/PagePlan.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace video {

inline constexpr double kPixelRatio =
    2; // the window's pixels to the video's: 530 x 378 -> 1060 x 756

using Progress = cli::Progress;

struct ExportRequest {
    std::filesystem::path album;  // holds data.pgb and sozai
    std::filesystem::path output; // the MP4, replaced only by a complete one
    double pageSeconds = core::kDefaultPageSeconds;
    std::function<void(const std::string&)> warn;  // one line each
    std::function<void(const Progress&)> progress; // on the calling thread, a few times a second
    const std::atomic<bool>* cancel = nullptr;     // set from anywhere to stop
    // The SoundFont for the tunes; the viewer's when empty.
    std::optional<std::filesystem::path> soundFont;
    Mp4Settings settings = Mp4Settings::stills(0, 0); // width and height are the renderer's
};

struct ExportResult {
    bool ok = false;
    bool cancelled = false;
    std::string error; // one line, Japanese
    int pages = 0;
    std::int64_t frames = 0;
};

ExportResult exportAlbum(const ExportRequest& request);

} // namespace video
