/*
 * Builds the web page's plan for each page from the video exporter's plan, which gives the tune
 * action, tune, sound and time. It then adds the tune heard when a page is opened directly, taken
 * from the album's tune run. The result has one entry per page of the video plan, in the same
 * order. Each named file is turned into a path of the album's exported media.
 */
#include "web/PageModel.h"

#include "core/AlbumLayout.h"
#include "video/PagePlan.h"

namespace web {
namespace {

std::string fileOf(const std::string& albumDir, const std::string& name) {
    // Empty when the album gives no exported file for the name, so a name without a file counts as
    // none.
    const auto file = core::exportedMediaFile(albumDir, name);
    return file ? file->string() : std::string();
}

} // namespace

std::vector<PageSound> planPages(const core::PageTable& table, int pageCount,
                                 const std::string& albumDir, double pageSeconds,
                                 const std::function<void(const std::string&)>& warn) {
    // The video's plan holds each page's tune action, sound and time.
    const std::vector<video::PagePlan> plans =
        video::planPages(table, pageCount, albumDir, pageSeconds, warn);
    const std::vector<core::PageTune> run = core::tuneRun(table, pageCount, false);
    std::vector<PageSound> pages;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const video::PagePlan& plan = plans[i];
        PageSound page;
        page.page = plan.page;
        page.onArrival = plan.tune;
        page.tuneName = plan.tuneName;
        page.tuneFile = plan.tuneFile;
        // The run may be shorter than the plans; any page past its end gets no heard tune and so
        // no heard file.
        page.heardName = i < run.size() ? run[i].heard : std::string();
        page.heardFile = fileOf(albumDir, page.heardName);
        page.soundName = plan.soundName;
        page.soundFile = plan.soundFile;
        page.seconds = plan.seconds;
        pages.push_back(std::move(page));
    }
    return pages;
}

} // namespace web
