/*
 * Decides, page by page, which picture, tune and sound files an export may read, sending every
 * name through resolve and the media admission rule first. planPictures admits each page's picture
 * by opening and closing it. planSounds walks the pages from core::tuneRun, caches each tune
 * name's outcome and warns of refusals through the caller's warn. The sound-length and tune checks
 * are passed in as functions, with soundFileSeconds and tuneRefusal as the defaults.
 */
#include "exportfloor/PagePlan.h"

#include "audio/SoundReader.h"
#include "core/AlbumLayout.h"
#include "exportfloor/OfflineAudio.h"
#include "media/MediaFiles.h"

#include <map>
#include <set>
#include <unistd.h>

namespace exportfloor {
namespace {

// A media field's file for an export, or why there is none. An empty field has
// neither.
struct Resolved {
    std::string file;
    std::string why;
};

constexpr const char* kOutsideTheAlbum = "アルバムのフォルダの外にあります";

// There are three outcomes. A name may give a file inside the album. It may resolve as media only
// outside the album, where core::exportedMediaFile refuses it but core::mediaFile does not. Or it
// may resolve to nothing.
Resolved resolve(const std::string& albumDir, const std::string& name) {
    if (name.empty()) return {};
    if (const auto file = core::exportedMediaFile(albumDir, name)) return {file->string(), {}};
    if (core::mediaFile(albumDir, name)) return {{}, kOutsideTheAlbum};
    return {{}, "ファイル名が使えません"};
}

} // namespace

double soundFileSeconds(const std::string& file, std::string* error) {
    // A sound that cannot be measured becomes -1, the negative value that planSounds reads as
    // unplayable.
    return audio::soundSeconds(file, kAudioRate, error).value_or(-1);
}

std::string tuneRefusal(const std::string& file) {
    // The rule reads a tune whole only once it is a regular file under its cap.
    const media::AdmittedFile tune = media::admitMediaFile(file, media::MediaKind::tune);
    return tune.ok() ? std::string() : tune.why;
}

std::vector<PagePicture> planPictures(const core::PageTable& table, int pageCount,
                                      const std::string& albumDir) {
    std::set<std::string> told;
    std::vector<PagePicture> pictures;
    for (int page = 1; page <= pageCount; ++page) {
        PagePicture picture;
        picture.page = page;
        picture.name = table[page].image;
        const Resolved r = resolve(albumDir, picture.name);
        if (!r.file.empty()) {
            // Opening the file is the admission test; the descriptor is closed at once and only
            // the path is kept.
            const int fd = media::openAdmitted(r.file, media::MediaKind::picture, nullptr);
            if (fd >= 0) {
                ::close(fd);
                picture.file = r.file;
            }
        } else if (r.why == kOutsideTheAlbum && told.insert(picture.name).second) {
            picture.warning = "画像ファイル「" + picture.name +
                              "」はアルバムのフォルダの外にあるため書き出しません。";
        }
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

std::vector<PageSound> planSounds(const core::PageTable& table, int pageCount,
                                  const std::string& albumDir, double pageSeconds,
                                  const std::function<void(const std::string&)>& warn,
                                  const SoundLength& soundLength, const TuneCheck& tuneCheck) {
    // Each name is looked at once: its file, or empty once refused and told.
    std::map<std::string, std::string> tunes;
    std::set<std::string> soundsTold;
    auto tuneFile = [&](const std::string& name) -> std::string {
        // The empty field and the marker name no file, so they are neither cached nor warned of.
        if (name.empty() || name == core::kContinuationMarker) return {};
        if (const auto it = tunes.find(name); it != tunes.end()) return it->second;
        Resolved r = resolve(albumDir, name);
        // A file found in the album must still pass tuneCheck, and a non-empty reason refuses it.
        if (!r.file.empty()) r.why = tuneCheck(r.file);
        if (!r.why.empty()) {
            r.file.clear();
            if (warn) warn(tuneWarning(name, r.why));
        }
        // A refused name caches the empty string, so a name used on many pages, or as both music
        // and heard tune, is resolved and warned of only once.
        return tunes[name] = r.file;
    };
    auto soundFile = [&](const std::string& name, double* seconds) -> std::string {
        if (name.empty()) return {};
        Resolved r = resolve(albumDir, name);
        // soundLength is asked only when resolve found a file; otherwise the reason stays the one
        // from resolve. Sounds are not cached, so each page measures again, but soundsTold still
        // keeps the warning to once per name.
        const double length = r.file.empty() ? -1 : soundLength(r.file, &r.why);
        // Zero is a valid length; only a negative one means the sound cannot be played.
        if (length >= 0) {
            *seconds = length;
            return r.file;
        }
        if (warn && soundsTold.insert(name).second) warn(soundWarning(name, r.why));
        return {};
    };

    std::vector<PageSound> plans;
    for (const core::PageTune& run : core::tuneRun(table, pageCount, false)) {
        const core::PageRecord& row = table[run.page];
        PageSound plan;
        plan.page = run.page;
        plan.tune = run.onArrival;
        if (run.page == 1) plan.wrap = core::tuneActionOn(table, 1, core::Arrival::wrap);
        plan.tuneStopsAtEnd = run.stopsAfter;
        plan.tuneName = row.music;
        plan.tuneFile = tuneFile(row.music);
        plan.heardName = run.heard;
        plan.heardFile = tuneFile(run.heard);
        plan.soundName = row.sound;
        plan.soundFile = soundFile(row.sound, &plan.soundSeconds);
        // The sound's length reaches core::pageSeconds only when the sound is playable; a refused
        // sound leaves soundSeconds at 0 and passes no length.
        plan.seconds = core::pageSeconds(
            pageSeconds, plan.soundFile.empty() ? std::nullopt : std::optional(plan.soundSeconds));
        plans.push_back(std::move(plan));
    }
    return plans;
}

} // namespace exportfloor
