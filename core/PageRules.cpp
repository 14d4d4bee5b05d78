/*
 * Holds the rules of paging and of a build's extent, with no window state: the page "次" shows
 * next, the pages a build takes, the stored pages after them that it would drop, and those pages
 * joined into runs.
 */
#include "core/PageRules.h"

#include "core/Continuation.h"

#include <algorithm>

namespace core {

NextPage nextPage(int curPage, int pageCount) {
    if (curPage + 1 > pageCount) return {1, true};
    return {curPage + 1, false};
}

int buildPageCount(int shown, bool shownIsEmpty) {
    return shownIsEmpty ? shown - 1 : shown;
}

std::vector<int> storedPagesAfter(const PageTable& table, int pageCount,
                                  const BlankPages& blankPages) {
    std::vector<int> pages;
    // Starts at page 1 even when pageCount is 0 or negative, so every stored page is listed.
    for (int p = std::max(pageCount + 1, 1); p <= kMaxEditorPage; ++p) {
        const PageRecord& row = table[p];
        const bool holdsTune =
            row.music == kContinuationMarker ? !carriedTune(table, p).empty() : !row.music.empty();
        const bool holdsSomething =
            !row.image.empty() || !row.sound.empty() || !row.text.empty() || holdsTune;
        if (holdsSomething || blankPages[p]) pages.push_back(p);
    }
    return pages;
}

std::string pageList(const std::vector<int>& pages) {
    std::string list;
    for (std::size_t i = 0; i < pages.size();) {
        std::size_t j = i;
        while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1)
            ++j;
        if (!list.empty()) list += ", ";
        list += std::to_string(pages[i]);
        // Example: {3, 4, 5, 8} gives "3～5, 8", since j walks to the end of each run of
        // consecutive pages.
        if (j != i) list += "～" + std::to_string(pages[j]);
        i = j + 1;
    }
    return list;
}

} // namespace core
