#pragma once
// The web page's plan of each page, from the page model: what reaching it
// does to the tune, the files of its tune, of the tune heard when it is opened
// directly, and of its sound, and how long it lasts when the pages turn by
// themselves.
#include "core/PageModel.h"
#include "core/PageTable.h"

#include <functional>
#include <string>
#include <vector>

namespace web {

struct PageSound {
    int page = 0;
    core::TuneAction onArrival; // reached by "次" (page 1: as the album opens)
    std::string tuneFile;       // the page's own tune; empty when none or refused
    std::string heardFile;      // the tune heard on the page when it is opened directly
    std::string soundFile;      // the page's sound; empty when none, refused or unplayable
    std::string tuneName, heardName, soundName; // as stored, for messages
    double seconds = 0;                         // when the pages turn by themselves
};

// Pages 1 to pageCount of the album in albumDir. Sounds that cannot be played
// are told to warn, once per name, and count as silence.
std::vector<PageSound> planPages(const core::PageTable& table, int pageCount,
                                 const std::string& albumDir, double pageSeconds,
                                 const std::function<void(const std::string&)>& warn);

} // namespace web
