#include "core/PageOrder.h"

#include "core/AlbumFile.h"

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
    rotateRows(state, p, kMaxEditorPage, kMaxEditorPage);
    state.table[p] = PageRecord{};
    state.table[p].lineCount = countLines(""); // stored, as a page left empty is
    state.blankPages.set(p);
    return true;
}

void removePage(EditorState& state, int p) {
    if (p < 1 || p > kMaxEditorPage) return;
    rotateRows(state, p, p + 1 > kMaxEditorPage ? p : p + 1, kMaxEditorPage);
    state.table[kMaxEditorPage] = PageRecord{};
    state.blankPages.reset(kMaxEditorPage);
}

void movePage(EditorState& state, int from, int to) {
    if (from < 1 || to < 1 || from > kMaxEditorPage || to > kMaxEditorPage || from == to) return;
    if (from < to)
        rotateRows(state, from, from + 1, to);
    else
        rotateRows(state, to, from, from);
}

bool reorderPages(EditorState& state, const std::vector<int>& order) {
    const int count = static_cast<int>(order.size());
    if (count > kMaxEditorPage) return false;
    std::vector<bool> seen(static_cast<std::size_t>(count) + 1);
    for (int p : order) {
        if (p < 1 || p > count || seen[static_cast<std::size_t>(p)]) return false;
        seen[static_cast<std::size_t>(p)] = true;
    }
    const EditorState before = state;
    for (int i = 0; i < count; ++i) {
        const auto from = static_cast<std::size_t>(order[static_cast<std::size_t>(i)]);
        state.table[static_cast<std::size_t>(i + 1)] = before.table[from];
        state.blankPages[static_cast<std::size_t>(i + 1)] = before.blankPages[from];
    }
    return true;
}

} // namespace core
