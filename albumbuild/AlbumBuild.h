#pragma once
// The album build without widgets: check what a build needs, then copy every
// page's media into "sozai", copy the viewer and write data.pgb.
#include "core/AlbumLayout.h"
#include "core/PageTable.h"
#include "core/PictureTurn.h"

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace albumbuild {

struct BuildRequest {
    core::PageTable table;               // pages 1..pageCount: source paths, lineCount set
    int pageCount;                       // N, 1 to 100
    std::filesystem::path startDir;      // the editor's start directory
    std::filesystem::path viewerProgram; // the viewer to copy, normally viewerSource(startDir)
    core::PictureTurns turns = {};       // pictures whose copies are stored turned
};

struct Problem {
    int page;              // 0 when the problem is not a page's
    std::string message;   // Japanese, names the file
    std::string file = {}; // the file concerned, empty when none
};

// Everything the build would trip over, found before anything is written.
// Reads the file system, writes nothing.
std::vector<Problem> checkBuild(const BuildRequest& request);

struct BuildResult {
    bool ok;
    std::string failedFile; // the file that could not be read or written
    std::string message;    // Japanese
};

// Called before each file is converted, copied or written: a phone picture's
// path as it is converted (from the build's worker threads, one call at a
// time), a media file's or the viewer's source path, then the album file's
// path. A file already in place is not copied and not reported.
using Progress = std::function<void(const std::filesystem::path& copying)>;

// Converts the phone pictures of pages 1..N into JPEGs and turns the pictures
// to be turned (both cores; a JPEG by its orientation alone), then copies
// the media, then the viewer, then replaces data.pgb. A picture that cannot be
// converted or turned refuses the build before anything in the album changes.
// data.pgb changes only as the last step of a build that succeeded, and is
// never left half written; media copied before a failure stay. The copies are
// staged in a work folder inside "sozai" (albumbuild/WorkFolder.h), removed when
// the build ends; the next build removes one that a killed build left.
BuildResult runBuild(const BuildRequest& request, const Progress& progress);

// Why a file could not be read or written, in Japanese, as it ends a message:
// "：" and the reason, or only "。" without an error.
std::string reasonText(const std::error_code& ec);

// The viewer to copy: tool/album in the start folder; when that folder has none,
// the one beside the running editor (an installed kit), when there is one.
std::filesystem::path viewerSource(const std::filesystem::path& startDir,
                                   const std::filesystem::path& programDir = {});

// The album folder's layout is the core's: core::albumFolder, mediaFolder,
// albumFile, viewerCopy.
using core::albumFile;
using core::albumFolder;
using core::mediaFolder;
using core::viewerCopy;

} // namespace albumbuild
