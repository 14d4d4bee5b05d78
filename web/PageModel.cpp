#include "web/PageModel.h"

#include "core/Continuation.h"
#include "video/PagePlan.h"

namespace fs = std::filesystem;

namespace web {

std::optional<fs::path> albumMediaFile(const std::string& albumDir, const std::string& name) {
    const std::string file = video::mediaFile(albumDir, name);
    if (file.empty()) return std::nullopt;
    return fs::path(file);
}

std::vector<PageSound> planPages(const core::PageTable& table, int pageCount,
                                 const std::string& albumDir, double pageSeconds,
                                 const std::function<void(const std::string&)>& warn) {
    std::vector<PageSound> pages;
    for (const video::PagePlan& plan :
         video::planPages(table, pageCount, albumDir, pageSeconds, warn)) {
        PageSound page;
        page.page = plan.page;
        page.stopTune = plan.music == core::MusicDecision::unload ||
                        plan.music == core::MusicDecision::unloadThenPlay;
        page.startTune = plan.music == core::MusicDecision::play ||
                         plan.music == core::MusicDecision::unloadThenPlay;
        page.tuneName = plan.tuneName;
        if (const auto f = albumMediaFile(albumDir, plan.tuneName)) page.tuneFile = f->string();
        page.heardName = core::carriedTune(table, plan.page);
        if (const auto f = albumMediaFile(albumDir, page.heardName)) page.heardFile = f->string();
        page.soundName = plan.soundName;
        page.soundFile = plan.soundFile;
        page.seconds = plan.seconds;
        pages.push_back(std::move(page));
    }
    return pages;
}

} // namespace web
