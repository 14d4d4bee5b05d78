#include "web/PageModel.h"

#include "core/Continuation.h"
#include "video/PagePlan.h"

namespace fs = std::filesystem;

namespace web {

std::optional<fs::path> albumMediaFile(const std::string& albumDir, const std::string& name) {
    const std::string file = video::mediaFile(albumDir, name);
    if (file.empty()) return std::nullopt;
    std::error_code ec;
    const fs::path real = fs::canonical(file, ec);
    if (ec) return fs::path(file); // missing: the caller tells
    const fs::path album = fs::canonical(albumDir, ec);
    if (ec) return std::nullopt;
    const auto [a, r] = std::mismatch(album.begin(), album.end(), real.begin(), real.end());
    if (a != album.end()) return std::nullopt;
    return real;
}

std::vector<PageSound> planPages(const core::PageTable& table, int pageCount,
                                 const std::string& albumDir, double pageSeconds,
                                 const std::function<void(const std::string&)>& warn) {
    // Sounds the album does not hold count as missing, told once like any other.
    const video::SoundLength length = [&](const std::string& file, std::string* error) {
        const std::string name = fs::path(file).filename().string();
        if (!albumMediaFile(albumDir, name)) {
            if (error) *error = "アルバムのフォルダの外にあります";
            return -1.0;
        }
        return video::soundFileSeconds(file, error);
    };
    std::vector<PageSound> pages;
    for (const video::PagePlan& plan :
         video::planPages(table, pageCount, albumDir, pageSeconds, warn, length)) {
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
