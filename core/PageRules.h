#pragma once
// Rules of paging and of what a build takes, stated without a window.
#include "core/PageTable.h"

#include <string>
#include <vector>

namespace core {

// The page "次" shows after page curPage of an album of pageCount pages: the
// next one, or page 1 after the last (wrapped, which also ends the tune).
struct NextPage {
    int page;
    bool wrapped;
};
NextPage nextPage(int curPage, int pageCount);

// The pages a build takes when page shown is on screen: 1 to shown, or to the
// page before when the boxes of the page shown are all empty.
int buildPageCount(int shown, bool shownIsEmpty);

// Editor pages stored after the album's last page that a build would drop: those
// that hold something (a marker counts when it carries a tune on) and blank
// pages of the album. A page stored with empty boxes holds nothing, whatever
// marker its tune field got.
std::vector<int> storedPagesAfter(const PageTable& table, int pageCount,
                                  const BlankPages& blankPages = {});

// "3", "3～5", "3～5, 8": ascending pages with their runs joined.
std::string pageList(const std::vector<int>& pages);

} // namespace core
