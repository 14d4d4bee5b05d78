#pragma once
// What each page of the web page does to the tune and how long it lasts when
// the pages turn by themselves: the viewer's decisions, taken from the video
// export's page plan. The one place the web export reads the page model.
#include "core/PageRules.h"
#include "core/PageTable.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace web {

struct PageSound {
    int page = 0;
    bool stopTune = false;  // the open tune stops as the page is reached
    bool startTune = false; // then the page's own tune is opened (when closed) and played
    std::string tuneFile;   // the page's own tune; empty when none or refused
    std::string heardFile;  // the tune heard on the page when it is opened directly
    std::string soundFile;  // the page's sound; empty when none or refused
    std::string tuneName, heardName, soundName; // as stored, for messages
    double seconds = 0;                         // shown this long when the pages turn by themselves
};

// Pages 1 to pageCount of the album in albumDir (with its trailing separator).
std::vector<PageSound> planPages(const core::PageTable& table, int pageCount,
                                 const std::string& albumDir, double pageSeconds,
                                 const std::function<void(const std::string&)>& warn);

// The file of a stored media name, nullopt for a name the viewer refuses or a
// file whose real path leaves the album folder (a link to a file elsewhere):
// only what the album holds is exported.
std::optional<std::filesystem::path> albumMediaFile(const std::string& albumDir,
                                                    const std::string& name);

inline constexpr double kDefaultPageSeconds = core::kDefaultPageSeconds;

} // namespace web
