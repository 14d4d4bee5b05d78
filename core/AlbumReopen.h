#pragma once
// Coming back to an album: the pages of data.pgb as the editor holds pages, with
// its media fields turned back into the files in "sozai" they name.
#include "core/AlbumFile.h"
#include "core/PageTable.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace core {

enum class MediaField { image, music, sound };

// Something about a page the user should check after the album is opened.
struct ReopenNote {
    enum Kind {
        refusedName,  // not a plain file name inside "sozai": the field is left empty
        missingMedia, // a plain name, but no such file in "sozai": the path is kept
        pageLeftOut,  // beyond the editor's last page
    };
    int page;
    Kind kind;
    MediaField field = MediaField::image; // not for a page left out
    std::string name = {};                // the name as the album file holds it
    bool operator==(const ReopenNote&) const = default;
};

struct ReopenedAlbum {
    PageTable table{};             // rows 1 to pageCount as the editor stores them; the rest empty
    int pageCount = 0;             // at most kMaxEditorPage
    std::vector<ReopenNote> notes; // in page order
};

// Whether a media file is there to be copied by the next build.
using MediaExists = std::function<bool(const std::filesystem::path&)>;
bool isMediaFile(const std::filesystem::path& file);

// The complete pages of an album read from albumDir, as editor rows: each plain
// media name becomes its file (mediaFile), "true" stays the marker, the text is
// the page's lines joined by CR LF and the line count is counted from that text.
ReopenedAlbum reopenAlbum(const AlbumRead& read, const std::filesystem::path& albumDir,
                          const MediaExists& exists = isMediaFile);

// The page text as the editor holds it: the lines of the album file joined by
// CR LF, without the break after the last line.
std::string joinedLines(const std::string& readText);

// One Japanese message listing the notes by page, or empty when there are none.
std::string describeReopenNotes(const std::vector<ReopenNote>& notes);

} // namespace core
