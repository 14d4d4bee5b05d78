#pragma once
// The editor's draft: all it needs to go on exactly where it stopped, as bytes
// that carry any text the user typed. A draft read back is never trusted: it
// may be cut short by a power cut, damaged, or written by a newer editor.
// The page reached is part of where a session stopped: a session that only
// moved to a later page, nothing typed or chosen, is kept as a draft all the
// same, and the next start offers to go on from that page.
#include "core/PageTable.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// 2: the recording under way; 3: the pictures turned. A draft is written at
// the lowest version that holds it, so one without turns stays readable by an
// editor that knows none.
inline constexpr int kDraftVersion = 3;

struct Draft {
    EditorState state;                // rows 1 to 101, blank pages, curPage, startDir, turns
    std::array<std::string, 4> boxes; // Text1 to Text4 as shown, lines joined by CR LF
    std::int64_t savedAt = 0;         // seconds since the epoch
    // The file a recording under way is to be saved to; empty when none runs.
    // What it heard so far is in the recording's spool beside the draft.
    std::string recording;
    bool operator==(const Draft& other) const;
};

// Whether a draft holds anything a user would miss: a stored page, a blank
// page, a box, a recording, or a page reached after the first.
bool holdsWork(const Draft& draft);

// The pages the restore question names: up to the page shown or the last
// stored one, whichever is later.
int draftPageCount(const Draft& draft);

std::string writeDraft(const Draft& draft);
// The closing line added to the heading and records: what writeDraft ends with.
std::string sealDraft(std::string bytes);

enum class DraftProblem {
    none,
    cutShort,     // ends before its closing line
    corrupt,      // the closing line's check fails, or a line makes no sense
    newerVersion, // written by a later editor
};

struct DraftRead {
    Draft draft;
    DraftProblem problem = DraftProblem::none;
    bool ok() const { return problem == DraftProblem::none; }
};

DraftRead readDraft(std::string_view bytes);

// Where drafts live: $XDG_STATE_HOME/folvane, or ~/.local/state/folvane when
// the variable is unset or not an absolute path. Empty when neither is known.
std::string draftFolder(const char* xdgStateHome, const char* home);

// The file name of the draft of one start folder (one draft per folder), and
// the stem its lock, kept-aside copies and recordings share.
std::string draftStem(const std::string& startDir);

// The Japanese message for a draft that cannot be used, naming the file it was
// kept as.
std::string describeDraftProblem(DraftProblem problem, const std::string& keptAs);

} // namespace core
