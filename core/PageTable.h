#pragma once
// The album as both programs hold it: one fixed table of text cells, a row per page.
#include "core/PictureTurn.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

namespace core {

inline constexpr int kRowCount = 102;      // rows 0 to 101; row 0 holds no page
inline constexpr int kLastRow = 101;       // the viewer's last page row
inline constexpr int kLastStoredRow = 101; // editor: the media of the page stored most recently
inline constexpr int kMaxEditorPage = 100;

// One row. Media fields hold source paths in the editor and stored names
// (files inside "sozai") in the viewer. Text is UTF-8 with CR LF between lines.
struct PageRecord {
    std::string image;     // 0
    std::string music;     // 1: a path or name, the continuation marker "true", or empty
    std::string sound;     // 2
    std::string text;      // 3
    std::string lineCount; // 4: editor only, countLines of text in decimal digits
    bool operator==(const PageRecord&) const = default;
};

using PageTable = std::array<PageRecord, kRowCount>;

// The marker in a music field: the tune that plays goes on.
inline constexpr const char* kContinuationMarker = "true";

// The viewer's program-wide values beside its table.
struct ViewerState {
    PageTable table{};
    std::int16_t curPage = 1;    // the page shown
    std::int16_t pageCount = 0;  // pages read from data.pgb
    std::string albumDir;        // folder of data.pgb, ending in the separator
    std::int16_t frameWidth = 0; // picture frame in twips, taken once at load
    std::int16_t frameHeight = 0;
};

// Editor pages that stand in the album as blank pages: read blank from an
// album (its names refused, or made so by hand) or inserted. Such a page is
// left forwards and built as it is; storing something on it ends the mark.
using BlankPages = std::bitset<kRowCount>;

// The editor's program-wide values beside its table.
struct EditorState {
    PageTable table{};
    BlankPages blankPages{};
    std::int16_t curPage = 1; // the page being edited, 1 to 100 between handlers
    std::string startDir;     // current directory at start, no trailing separator
    PictureTurns turns;       // the pictures the album's copies turn; no page operation's
};

} // namespace core
