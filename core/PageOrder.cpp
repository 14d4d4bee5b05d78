#include "core/PageOrder.h"

#include "core/AlbumFile.h"
#include "core/Continuation.h"

#include <algorithm>

namespace core {
namespace {

bool stored(const PageRecord& row) {
    return !(row == PageRecord{});
}

// Rows first to last rotated so that row middle becomes row first, the blank
// marks with them.
void rotateRows(EditorState& state, int first, int middle, int last) {
    std::rotate(state.table.begin() + first, state.table.begin() + middle,
                state.table.begin() + last + 1);
    BlankPages rotated = state.blankPages;
    const int span = last - first + 1;
    for (int i = 0; i < span; ++i)
        rotated[static_cast<std::size_t>(first + i)] =
            state.blankPages[static_cast<std::size_t>(first + (middle - first + i) % span)];
    state.blankPages = rotated;
}

// Each marker that carries a tune on becomes that tune, so the page keeps it
// wherever it goes. A marker that carries nothing stays: after the reorder it
// is either a marker again or no tune, both of which play nothing.
void resolveMarkers(PageTable& table) {
    // In page order, so the page before is resolved already.
    for (int p = 2; p <= kMaxEditorPage; ++p) {
        if (table[p].music != kContinuationMarker) continue;
        const std::string tune = carriedTune(table, p);
        if (!tune.empty() && tune != kContinuationMarker) table[p].music = tune;
    }
}

// The markers again, as storing each page would set them: a page whose tune
// is the tune of the page before gets the marker, any other its own tune. An
// empty field stays empty, so a page not stored yet or left blank holds
// nothing new; page 1's marker names no tune.
void markAgain(PageTable& table) {
    if (table[1].music == kContinuationMarker) table[1].music.clear();
    for (int p = 2; p <= kMaxEditorPage; ++p) {
        std::string& music = table[p].music;
        const std::string own = music == kContinuationMarker ? std::string() : music;
        if (own == carriedTune(table, p - 1)) {
            if (!music.empty()) music = kContinuationMarker;
        } else {
            music = own;
        }
    }
}

} // namespace

int editorPageCount(const EditorState& state) {
    int count = state.curPage;
    for (int p = kMaxEditorPage; p > count; --p)
        if (stored(state.table[p]) || state.blankPages[p]) return p;
    return count;
}

bool insertPage(EditorState& state, int p) {
    if (p < 1 || p > kMaxEditorPage) return false;
    if (stored(state.table[kMaxEditorPage]) || state.blankPages[kMaxEditorPage]) return false;
    resolveMarkers(state.table);
    rotateRows(state, p, kMaxEditorPage, kMaxEditorPage);
    state.table[p] = PageRecord{};
    state.table[p].lineCount = countLines(""); // stored, as a page left empty is
    state.blankPages.set(p);
    markAgain(state.table);
    return true;
}

void removePage(EditorState& state, int p) {
    if (p < 1 || p > kMaxEditorPage) return;
    resolveMarkers(state.table);
    rotateRows(state, p, p + 1 > kMaxEditorPage ? p : p + 1, kMaxEditorPage);
    state.table[kMaxEditorPage] = PageRecord{};
    state.blankPages.reset(kMaxEditorPage);
    markAgain(state.table);
}

void movePage(EditorState& state, int from, int to) {
    if (from < 1 || to < 1 || from > kMaxEditorPage || to > kMaxEditorPage || from == to) return;
    resolveMarkers(state.table);
    if (from < to)
        rotateRows(state, from, from + 1, to);
    else
        rotateRows(state, to, from, from);
    markAgain(state.table);
}

bool reorderPages(EditorState& state, const std::vector<int>& order) {
    const int count = static_cast<int>(order.size());
    if (count > kMaxEditorPage) return false;
    std::vector<bool> seen(static_cast<std::size_t>(count) + 1);
    for (int p : order) {
        if (p < 1 || p > count || seen[static_cast<std::size_t>(p)]) return false;
        seen[static_cast<std::size_t>(p)] = true;
    }
    resolveMarkers(state.table);
    const EditorState before = state;
    for (int i = 0; i < count; ++i) {
        const auto from = static_cast<std::size_t>(order[static_cast<std::size_t>(i)]);
        state.table[static_cast<std::size_t>(i + 1)] = before.table[from];
        state.blankPages[static_cast<std::size_t>(i + 1)] = before.blankPages[from];
    }
    markAgain(state.table);
    return true;
}

} // namespace core
