#pragma once
// Many photos onto the pages at once: how many the pages can take, and where
// each goes. Pages are made as the page order inserts them, so the tunes carry
// on as storing the pages would set them.
#include "core/PageTable.h"

#include <string>
#include <vector>

namespace core {

// How many photos the pages can still take: the page shown when its picture
// is empty, and every free page up to the last.
int photoRoom(const EditorState& state);

// Puts one picture on each page: the first on the page shown when its picture
// is empty, else on a new page after it; the others on new pages after that.
// carryTune gives the new pages the tune heard on the page before the first
// of them. Returns the first page given a picture; pictures beyond the room
// are left out.
int placePhotos(EditorState& state, const std::vector<std::string>& pictures, bool carryTune);

} // namespace core
