#pragma once
// What the export plays on each page and for how long: the page model's tune
// actions, the page's sound as if "再生" were pressed at once, and the page
// model's time for a page that turns by itself. Pages start on the video's
// frame grid.
#include "core/PageModel.h"
#include "core/PageTable.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace video {

struct PagePlan {
    int page = 0;
    core::TuneAction tune;   // what reaching the page does to the tune
    std::string tuneName;    // the page's own music field, started on a start
    std::string tuneFile;    // its file, empty when the name is not a plain file name
    std::string soundName;   // the page's sound field
    std::string soundFile;   // its file, empty when none
    double soundSeconds = 0; // 0 when there is no sound or it cannot be read
    double seconds = 0;      // core::pageSeconds
    std::int64_t firstFrame = 0, frames = 0;
    bool tuneStopsAtEnd = false; // the next page (or the video's end) stops the tune
};

// The length in seconds of the sound file, or a negative number when it cannot
// be played (with why in error).
using SoundLength = std::function<double(const std::string& file, std::string* error)>;
double soundFileSeconds(const std::string& file, std::string* error);

// The plan of pages 1 to pageCount of the album in albumDir (with its trailing
// separator). Sounds that cannot be played are told to warn, once per file
// name, and count as silence.
std::vector<PagePlan> planPages(const core::PageTable& table, int pageCount,
                                const std::string& albumDir, double pageSeconds,
                                const std::function<void(const std::string&)>& warn,
                                const SoundLength& soundLength = soundFileSeconds);

} // namespace video
