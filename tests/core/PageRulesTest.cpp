// Paging and what a build takes, from tables.
#include "core/PageRules.h"

#include <gtest/gtest.h>

namespace core {
namespace {

TEST(PageRules, NextPageWrapsAfterTheLastPage) {
    struct Case {
        int cur, count;
        NextPage next;
    } cases[] = {
        {1, 3, {2, false}},       {2, 3, {3, false}},    {3, 3, {1, true}},
        {1, 1, {1, true}}, // a one-page album shows page 1 again, its tune ended
        {1, 0, {1, true}}, // an empty album stays on its empty page 1
        {100, 101, {101, false}}, {101, 101, {1, true}},
    };
    for (const Case& c : cases) {
        const NextPage next = nextPage(c.cur, c.count);
        EXPECT_EQ(next.page, c.next.page) << c.cur << " of " << c.count;
        EXPECT_EQ(next.wrapped, c.next.wrapped) << c.cur << " of " << c.count;
    }
}

TEST(PageRules, ABuildTakesThePagesUpToTheOneShownUnlessItIsEmpty) {
    EXPECT_EQ(buildPageCount(5, false), 5);
    EXPECT_EQ(buildPageCount(5, true), 4);
    EXPECT_EQ(buildPageCount(1, true), 0);
    EXPECT_EQ(buildPageCount(100, false), 100);
}

TEST(PageRules, StoredPagesAfterTheAlbumAreThoseWithSomethingToLose) {
    PageTable table{};
    table[3].image = "/p/a.jpg";
    table[4].music = kContinuationMarker; // stored with empty boxes: nothing to lose
    table[5].music = "/p/b.mid";
    table[6].sound = "/p/c.wav";
    table[7].text = "x";
    table[7].lineCount = "1";
    table[9].lineCount = "1"; // a line count alone is no text
    table[100].text = "last";
    EXPECT_EQ(storedPagesAfter(table, 2), (std::vector<int>{3, 5, 6, 7, 100}));
    EXPECT_EQ(storedPagesAfter(table, 5), (std::vector<int>{6, 7, 100}));
    EXPECT_EQ(storedPagesAfter(table, 100), std::vector<int>{});
    table[kLastStoredRow].image = "/p/row101.jpg"; // the editor's last-stored row is no page
    EXPECT_EQ(storedPagesAfter(table, 100), std::vector<int>{});
}

TEST(PageRules, AMarkerThatCarriesATuneAndABlankPageOfTheAlbumAreDroppedToo) {
    PageTable table{};
    table[1].music = "/p/a.mid";
    table[2].music = kContinuationMarker; // carries a.mid on
    table[3].music = kContinuationMarker;
    table[5].music = kContinuationMarker; // after a page without a tune: carries nothing
    BlankPages blank;
    blank[6] = true;
    EXPECT_EQ(storedPagesAfter(table, 1, blank), (std::vector<int>{2, 3, 6}));
    EXPECT_EQ(storedPagesAfter(table, 3, blank), std::vector<int>{6});
}

TEST(PageRules, PageListsJoinRuns) {
    struct Case {
        std::vector<int> pages;
        std::string list;
    } cases[] = {
        {{}, ""},
        {{3}, "3"},
        {{3, 4}, "3～4"},
        {{3, 4, 5, 8}, "3～5, 8"},
        {{1, 3, 5}, "1, 3, 5"},
        {{9, 10, 11, 99, 100}, "9～11, 99～100"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pageList(c.pages), c.list);
}

} // namespace
} // namespace core
