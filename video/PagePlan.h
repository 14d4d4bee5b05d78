#pragma once
// What the export plays on each page and for how long: the viewer's tune
// decision, the page's sound as if "再生" were pressed at once, and a duration
// long enough to hear the sound out. Pages start on the video's frame grid.
#include "core/Continuation.h"
#include "core/PageRules.h"
#include "core/PageTable.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace video {

inline constexpr double kDefaultPageSeconds = core::kDefaultPageSeconds;

struct PagePlan {
    int page = 0;
    core::MusicDecision music = core::MusicDecision::nothing;
    std::string tuneName;    // the page's own music field, started on play decisions
    std::string tuneFile;    // its file, empty when the name is not a plain file name
    std::string soundName;   // the page's sound field
    std::string soundFile;   // its file, empty when none
    double soundSeconds = 0; // 0 when there is no sound or it cannot be read
    double seconds = 0;      // max(page seconds, sound + 1 s)
    std::int64_t firstFrame = 0, frames = 0;
    bool tuneStopsAtEnd = false; // the next page (or the video's end) stops the tune
};

// The length in seconds of the sound file, or a negative number when it cannot
// be read (with why in error).
using SoundLength = std::function<double(const std::string& file, std::string* error)>;
double soundFileSeconds(const std::string& file, std::string* error);

// The plan of pages 1 to pageCount of the album in albumDir (with its trailing
// separator). Sounds that cannot be read are told to warn, once per file name,
// and count as silence.
std::vector<PagePlan> planPages(const core::PageTable& table, int pageCount,
                                const std::string& albumDir, double pageSeconds,
                                const std::function<void(const std::string&)>& warn,
                                const SoundLength& soundLength = soundFileSeconds);

// The file of a stored media name in the album, empty for a name that is not a
// plain file name (treated as a missing file, as the viewer does) or a file
// whose real path leaves the album folder (a link to a file elsewhere).
std::string mediaFile(const std::string& albumDir, const std::string& name);

} // namespace video
