/*
 * Builds the export plan for each page that core::tuneRun yields. It copies the tune action and
 * files, measures the page's sound through the soundLength callback and takes the page's length
 * from core::pageSeconds. It then places the page on the frame grid by rounding running start
 * times. Sounds that cannot be played count as silence and are warned about once per name.
 */
#include "video/PagePlan.h"

#include "audio/SoundReader.h"
#include "core/AlbumLayout.h"
#include "video/Mp4Writer.h"

#include <algorithm>
#include <cmath>

namespace video {
namespace {

// Gives an empty string when core::exportedMediaFile yields no file, which planPages then treats
// as an unplayable sound or keeps as an empty tuneFile.
std::string fileOf(const std::string& albumDir, const std::string& name) {
    const auto file = core::exportedMediaFile(albumDir, name);
    return file ? file->string() : std::string();
}

} // namespace

// Gives -1 when audio::soundSeconds returns no value, which matches the negative result that
// SoundLength promises.
double soundFileSeconds(const std::string& file, std::string* error) {
    return audio::soundSeconds(file, kAudioRate, error).value_or(-1);
}

std::vector<PagePlan> planPages(const core::PageTable& table, int pageCount,
                                const std::string& albumDir, double pageSeconds,
                                const std::function<void(const std::string&)>& warn,
                                const SoundLength& soundLength) {
    std::vector<PagePlan> plans;
    std::vector<std::string> warned; // each broken sound is told once
    double start = 0;
    for (const core::PageTune& run : core::tuneRun(table, pageCount, false)) {
        const core::PageRecord& row = table[run.page];
        PagePlan plan;
        plan.page = run.page;
        plan.tune = run.onArrival;
        plan.tuneStopsAtEnd = run.stopsAfter;
        plan.tuneName = row.music;
        plan.tuneFile = fileOf(albumDir, row.music);
        plan.soundName = row.sound;
        std::optional<double> sound;
        if (!row.sound.empty()) {
            const std::string file = fileOf(albumDir, row.sound);
            // This preset reason is the one reported when fileOf gave no path, since soundLength
            // is then never called.
            std::string why = "ファイル名が使えません";
            const double seconds = file.empty() ? -1 : soundLength(file, &why);
            if (seconds >= 0) {
                plan.soundFile = file;
                plan.soundSeconds = seconds;
                sound = seconds;
            } else if (warn && std::find(warned.begin(), warned.end(), row.sound) == warned.end()) {
                warned.push_back(row.sound);
                warn("音声ファイル「" + row.sound + "」を再生できません（" + why +
                     "）。無音にします。");
            }
        }
        // A missing or unplayable sound reaches core::pageSeconds as an empty optional.
        plan.seconds = core::pageSeconds(pageSeconds, sound);
        // This is the same running rounding as pageFrames, so all the frame counts add up to
        // llround(total seconds * kFrameRate).
        plan.firstFrame = std::llround(start * kFrameRate);
        start += plan.seconds;
        plan.frames = std::llround(start * kFrameRate) - plan.firstFrame;
        plans.push_back(std::move(plan));
    }
    return plans;
}

} // namespace video
