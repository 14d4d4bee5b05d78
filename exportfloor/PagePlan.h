#pragma once
// What an export does on each page, decided from the page model once for every
// export: what reaching the page does to the tune (in order, and on the wrap
// back to page 1), the tune heard on the page, its picture, tune and sound
// files as the admission rule lets them be read, and how long the page lasts
// when the pages turn by themselves. It knows nothing of frames or markup.
//
// Every medium passes the admission rule here, before anything reads it: a
// tune or sound that is refused (missing, a link out of the album, no regular
// file, too big, not of its kind) is warned of once, naming it, and its file is
// left empty, so no export opens it. The marker "true" never names a file.
#include "core/PageModel.h"
#include "core/PageTable.h"

#include <functional>
#include <string>
#include <vector>

namespace exportfloor {

struct PagePlan {
    int page = 0;
    core::TuneAction tune; // what reaching the page in order does (page 1: as the album opens)
    // Page 1 only: what reaching it again by "次" from the last page does
    // (core::Arrival::wrap); empty on every other page.
    core::TuneAction wrap;
    bool tuneStopsAtEnd = false; // the next page (or the end of the run) stops the tune
    std::string tuneName;        // the page's own music field, started on a start
    std::string tuneFile;        // its admitted file; empty for none, the marker or a refusal
    std::string heardName;       // the tune heard on the page when it is opened directly
    std::string heardFile;       // its admitted file
    std::string soundName;       // the page's sound field
    std::string soundFile;       // its admitted, playable file; empty when none
    double soundSeconds = 0;     // 0 when there is no sound or it cannot be played
    std::string pictureName;     // the page's picture field
    std::string
        pictureFile;    // admitted to be read (the picture may still not decode); empty when none
    double seconds = 0; // core::pageSeconds
};

// The length in seconds of the sound file, or a negative number when it cannot
// be played (with why in error).
using SoundLength = std::function<double(const std::string& file, std::string* error)>;
double soundFileSeconds(const std::string& file, std::string* error);
// Why the tune file is refused (Japanese), empty when it is admitted: the
// admission rule, then a Standard MIDI File's head.
using TuneCheck = std::function<std::string(const std::string& file)>;
std::string tuneRefusal(const std::string& file);

// The plan of pages 1 to pageCount of the album in albumDir (with its trailing
// separator). Tunes and sounds that cannot be played are told to warn, once per
// name, and count as silence.
std::vector<PagePlan> planPages(const core::PageTable& table, int pageCount,
                                const std::string& albumDir, double pageSeconds,
                                const std::function<void(const std::string&)>& warn,
                                const SoundLength& soundLength = soundFileSeconds,
                                const TuneCheck& tuneCheck = tuneRefusal);

} // namespace exportfloor
