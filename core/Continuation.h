#pragma once
// The continuation marker "true" in a music field: the tune that plays goes on.
#include "core/PageTable.h"

namespace core {

// Editor, after page p has been stored: turns the music field of page p into
// the marker when it repeats the tune that page p-1 plays or carries on.
void markContinuation(PageTable& table, int p);

// The tune page p actually plays: its own field, or the one the markers before
// it carry (page 1 counts as it stands).
const std::string& carriedTune(const PageTable& table, int p);

enum class MusicDecision { nothing, play, unload, unloadThenPlay };

// Viewer, when page p is presented: what happens to the tune, from the music
// fields of page p and p-1 alone.
MusicDecision musicDecision(const PageTable& table, int p);

} // namespace core
