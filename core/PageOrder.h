#pragma once
// The editor's pages in any order: a page inserted, removed or moved keeps what
// it holds and the tune it plays. A marker "true" is taken as the tune it
// carries on before the change, and the markers are set again after it as
// storing the pages would set them, so no page plays another tune for having
// moved. A page that plays no tune never gains a marker in place of an empty
// field. Row 101, the media of the page stored last, is never touched.
#include "core/PageTable.h"

#include <vector>

namespace core {

// The pages the editor holds: up to the page shown or the last stored one.
int editorPageCount(const EditorState& state);

// An empty page before page p (1 to count + 1): the pages from p on move one
// later. False, changing nothing, when page 100 is taken.
bool insertPage(EditorState& state, int p);

// Page p goes; the pages after it move one earlier.
void removePage(EditorState& state, int p);

// Page from goes to place to (both 1 to 100); the pages between shift by one.
void movePage(EditorState& state, int from, int to);

// The pages in a new order: order[i] is the page that becomes page i + 1. An
// order that is not the pages 1 to its length, each once, changes nothing.
bool reorderPages(EditorState& state, const std::vector<int>& order);

} // namespace core
