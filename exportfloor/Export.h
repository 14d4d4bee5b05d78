#pragma once
// What every export of an album shares before and after its own work: the
// request (album, output, where warnings, progress and the cancel go; the
// page time and the SoundFont for the exports that turn and sound), the result, the opening steps
// (the album folder checked, the output file made beside its name, the album read and its problem
// told once), and the progress with its time left. An export adds its own fields to the request and
// the result by deriving from them.
#include "core/AlbumFile.h"
#include "core/ExportProgram.h"
#include "core/PageModel.h"
#include "files/OutputFile.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace exportfloor {

using Warn = std::function<void(const std::string&)>; // one line each, Japanese

struct ExportRequest {
    std::filesystem::path album;  // holds data.pgb and sozai
    std::filesystem::path output; // replaced only by a complete file
    Warn warn;
    std::function<void(const core::Progress&)> progress; // on the calling thread
    const std::atomic<bool>* cancel = nullptr;           // set from anywhere to stop

    bool cancelled() const { return cancel && cancel->load(); }
    void warnOf(const std::string& text) const {
        if (warn) warn(text);
    }
};

// The request of an export whose pages turn and sound by themselves.
struct TimedExportRequest : ExportRequest {
    double pageSeconds = core::kDefaultPageSeconds;
    // The SoundFont for the tunes; the viewer's when empty.
    std::optional<std::filesystem::path> soundFont;
};

struct ExportResult {
    bool ok = false;
    bool cancelled = false;
    bool misused = false; // refused as a usage error: the output is one of the album's files
    std::string error;    // one line, Japanese
    int pages = 0;
};

// The words of a cancelled export, set into result.
void markCancelled(ExportResult& result);

// An export under way: the album read and the output file it writes.
struct OpenedExport {
    core::AlbumFolderRead album;
    files::OutputFile output;
};

// The SoundFont the tunes sound with: the request's, else the viewer's; none
// when there is none.
std::optional<std::filesystem::path> soundFontOf(const TimedExportRequest& request);

// The opening steps, in this order: an album folder that is missing, an output
// that is one of the album's own files (result.misused; nothing is written, not
// even a temporary file) and an output with nowhere to go are refused before
// any work; then the album is read, refused without a page, and its problem (a
// page cut short) is warned once. None with result.error set when refused.
std::optional<OpenedExport> openExport(const ExportRequest& request, std::string_view program,
                                       const files::OutputFile::LooksMine& looksMine,
                                       ExportResult& result);

// The progress of an export, with its time left estimated from the time since
// it was made.
class ProgressTeller {
  public:
    explicit ProgressTeller(const ExportRequest& request) : request_(request) {}
    // fraction of the whole work (clamped to [0, 1]).
    void tell(int pagesDone, int pageCount, double fraction) const;

  private:
    const ExportRequest& request_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

} // namespace exportfloor
