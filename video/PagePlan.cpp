#include "video/PagePlan.h"

#include "core/AlbumFile.h"
#include "video/Mp4Writer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sndfile.h>

namespace video {

std::string mediaFile(const std::string& albumDir, const std::string& name) {
    if (name.empty() || !core::isPlainMediaName(name)) return {};
    const std::string file =
        albumDir + core::kMediaFolderName + char(std::filesystem::path::preferred_separator) + name;
    // Only what the album holds is exported: not a link to a file elsewhere.
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(file, ec);
    if (ec) return file; // missing: told where it is used
    const std::filesystem::path album = std::filesystem::canonical(albumDir, ec);
    if (ec) return {};
    const auto mismatch = std::mismatch(album.begin(), album.end(), real.begin(), real.end());
    return mismatch.first == album.end() ? file : std::string();
}

double soundFileSeconds(const std::string& file, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        if (error) *error = "ファイルがありません";
        return -1;
    }
    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    if (!f) {
        if (error) *error = sf_strerror(nullptr);
        return -1;
    }
    sf_close(f);
    if (info.samplerate <= 0 || info.channels <= 0) {
        if (error) *error = "音声の形式が読めません";
        return -1;
    }
    return double(info.frames) / info.samplerate;
}

std::vector<PagePlan> planPages(const core::PageTable& table, int pageCount,
                                const std::string& albumDir, double pageSeconds,
                                const std::function<void(const std::string&)>& warn,
                                const SoundLength& soundLength) {
    std::vector<PagePlan> plans;
    std::vector<std::string> warned; // each broken sound is told once
    double start = 0;
    for (int p = 1; p <= std::min(pageCount, core::kLastRow); ++p) {
        const core::PageRecord& row = table[p];
        PagePlan plan;
        plan.page = p;
        plan.music = core::musicDecision(table, p);
        plan.tuneName = row.music;
        plan.tuneFile = mediaFile(albumDir, row.music);
        plan.soundName = row.sound;
        if (!row.sound.empty()) {
            const std::string file = mediaFile(albumDir, row.sound);
            std::string why = "ファイル名が使えません";
            const double seconds = file.empty() ? -1 : soundLength(file, &why);
            if (seconds >= 0) {
                plan.soundFile = file;
                plan.soundSeconds = seconds;
            } else if (warn && std::find(warned.begin(), warned.end(), row.sound) == warned.end()) {
                warned.push_back(row.sound);
                warn("音声ファイル「" + row.sound + "」を再生できません（" + why +
                     "）。無音にします。");
            }
        }
        plan.seconds =
            core::pageSeconds(pageSeconds, plan.soundFile.empty() ? 0 : plan.soundSeconds);
        plan.firstFrame = std::llround(start * kFrameRate);
        start += plan.seconds;
        plan.frames = std::llround(start * kFrameRate) - plan.firstFrame;
        plans.push_back(std::move(plan));
    }
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const bool last = i + 1 == plans.size();
        const core::MusicDecision next = last ? core::MusicDecision::unload : plans[i + 1].music;
        plans[i].tuneStopsAtEnd =
            next == core::MusicDecision::unload || next == core::MusicDecision::unloadThenPlay;
    }
    return plans;
}

} // namespace video
