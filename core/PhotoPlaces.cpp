/*
 * Works out how many photos the editor's pages can still take, then lays a list of pictures onto
 * them. The page shown comes first when its picture is empty, then one inserted page after
 * another.
 */
#include "core/PhotoPlaces.h"

#include "core/AlbumFile.h"
#include "core/Continuation.h"
#include "core/PageOrder.h"

#include <algorithm>

namespace core {

int photoRoom(const EditorState& state) {
    const bool shownTakesOne = state.table[state.curPage].image.empty();
    // With editorPageCount at 10, an empty picture on the page shown gives 1 + 100 - 10 = 91; a
    // picture there gives 90.
    return (shownTakesOne ? 1 : 0) + kMaxEditorPage - editorPageCount(state);
}

int placePhotos(EditorState& state, const std::vector<std::string>& pictures, bool carryTune) {
    const int room = photoRoom(state);
    const int count = std::min(room, int(pictures.size()));
    if (count == 0) return 0;
    int page = state.curPage;
    std::size_t next = 0;
    int first = page + 1;
    if (state.table[page].image.empty()) {
        // Its text, tune and sound stay.
        PageRecord& row = state.table[page];
        row.image = pictures[next++];
        row.lineCount = countLines(row.text);
        state.blankPages.reset(page);
        first = page;
    }
    // Taken once, from the page the new pages follow, so every new page gets the same tune.
    const std::string tune = carryTune ? carriedTune(state.table, page) : std::string();
    for (; int(next) < count; ++next) {
        ++page;
        // Stops at the first page insertPage refuses, leaving the pictures not yet placed out.
        if (!insertPage(state, page)) break;
        PageRecord& row = state.table[page];
        row.image = pictures[next];
        row.music = tune;
        row.lineCount = countLines(row.text);
        state.blankPages.reset(page);
        // As storing the page would: the same tune as the page before carries on.
        markContinuation(state.table, page);
    }
    return first;
}

} // namespace core
