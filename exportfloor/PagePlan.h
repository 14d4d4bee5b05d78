#pragma once
// What an export does on each page, decided from the page model once for every
// export, in two halves: the picture each page shows (every export), and for
// the exports that sound and turn by themselves, what reaching the page does to
// the tune (in order, and on the wrap back to page 1), the tune heard on the
// page, its tune and sound files, and how long the page lasts. It knows nothing
// of frames or markup.
//
// Every medium passes the admission rule here, before anything reads it: a
// picture, tune or sound that is refused (missing, a link out of the album, no
// regular file, too big, not of its kind) leaves its file empty, so no export
// opens it. A refused tune or sound is warned of once, naming it; a picture
// only when it leads out of the album (any other refusal is seen on the page).
// The marker "true" never names a file.
#include "core/PageModel.h"
#include "core/PageTable.h"

#include <functional>
#include <string>
#include <vector>

namespace exportfloor {

// What a page's frame shows: the admitted picture, or (a picture named but
// refused) the notice that it cannot be shown.
struct PagePicture {
    int page = 0;
    std::string name; // the page's picture field
    std::string file; // admitted to be read (it may still not decode); empty when none
    // Told once a name, on the first page naming a picture that leads out of
    // the album; empty on every other page.
    std::string warning;
    bool refused() const { return !name.empty() && file.empty(); }
};

// The pictures of pages 1 to pageCount of the album in albumDir (with its
// trailing separator).
std::vector<PagePicture> planPictures(const core::PageTable& table, int pageCount,
                                      const std::string& albumDir);

// How a page sounds and how long it lasts when the pages turn by themselves.
struct PageSound {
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
    double seconds = 0;          // core::pageSeconds
};

// The length in seconds of the sound file, or a negative number when it cannot
// be played (with why in error).
using SoundLength = std::function<double(const std::string& file, std::string* error)>;
double soundFileSeconds(const std::string& file, std::string* error);
// Why the tune file is refused (Japanese), empty when it is admitted: the
// admission rule, then a Standard MIDI File's head.
using TuneCheck = std::function<std::string(const std::string& file)>;
std::string tuneRefusal(const std::string& file);

// The sounds of pages 1 to pageCount of the album in albumDir (with its
// trailing separator). Tunes and sounds that cannot be played are told to warn,
// once per name, and count as silence.
std::vector<PageSound> planSounds(const core::PageTable& table, int pageCount,
                                  const std::string& albumDir, double pageSeconds,
                                  const std::function<void(const std::string&)>& warn,
                                  const SoundLength& soundLength = soundFileSeconds,
                                  const TuneCheck& tuneCheck = tuneRefusal);

} // namespace exportfloor
