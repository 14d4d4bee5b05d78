// Pages inserted, removed and moved in the editor's table, from tables: every
// page keeps what it holds, and the tune each page will play follows.
#include "core/PageOrder.h"
#include "core/Continuation.h"
#include "core/PageModel.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace core {
namespace {

// Pages named by their text; a page's tune field beside it.
struct Page {
    // text identifies a page in the checks, and music is its raw field, which may be the marker.
    std::string text, music;
};

// Page i goes to row i, with line count "1" so the row counts as stored, and shown becomes
// curPage. Row kLastStoredRow gets an image that every test checks afterwards, so no operation may
// touch that row.
EditorState editor(const std::vector<Page>& pages, int shown = 1) {
    EditorState state;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        PageRecord& row = state.table[i + 1];
        row.text = pages[i].text;
        row.music = pages[i].music;
        row.lineCount = "1";
    }
    state.curPage = static_cast<std::int16_t>(shown);
    state.table[kLastStoredRow].image = "/row101.jpg";
    return state;
}

// Reads rows 1 to editorPageCount, which can go past the stored pages when curPage or a blank mark
// lies further on.
std::vector<Page> pagesOf(const EditorState& state) {
    std::vector<Page> pages;
    for (int p = 1; p <= editorPageCount(state); ++p)
        pages.push_back({state.table[p].text, state.table[p].music});
    return pages;
}

// carriedTune resolves markers, so this lists the tune each page actually plays.
std::vector<std::string> heard(const EditorState& state) {
    std::vector<std::string> tunes;
    for (int p = 1; p <= editorPageCount(state); ++p)
        tunes.push_back(carriedTune(state.table, p));
    return tunes;
}

// These live in core beside Page, so googletest finds them for EXPECT_EQ on vectors of Page and
// prints readable failures.
bool operator==(const Page& a, const Page& b) {
    return a.text == b.text && a.music == b.music;
}
void PrintTo(const Page& p, std::ostream* os) {
    *os << "{" << p.text << "," << p.music << "}";
}

// a plays x, b carries x, c plays y and d carries y.
const std::vector<Page> kFour = {
    {"a", "/t/x.mid"}, {"b", "true"}, {"c", "/t/y.mid"}, {"d", "true"}};

// Each page's text moves with the page, and its music field is rewritten so it still plays the
// same tune. In "remove 3", d carried y from c; now it follows b, which carries x, so it names y
// outright. In "order a b d c", c now follows d, which plays y, so c's own y becomes the marker.
TEST(PageOrder, EachPageKeepsWhatItHoldsAndTheTunesHeardFollow) {
    struct Case {
        const char* name;
        void (*change)(EditorState&);
        std::vector<Page> pages;
        std::vector<std::string> heard;
    } cases[] = {
        {"unchanged", [](EditorState&) {}, kFour, {"/t/x.mid", "/t/x.mid", "/t/y.mid", "/t/y.mid"}},
        {"insert before 3",
         [](EditorState& s) { insertPage(s, 3); },
         {{"a", "/t/x.mid"}, {"b", "true"}, {"", ""}, {"c", "/t/y.mid"}, {"d", "true"}},
         {"/t/x.mid", "/t/x.mid", "", "/t/y.mid", "/t/y.mid"}},
        {"insert before 1",
         [](EditorState& s) { insertPage(s, 1); },
         {{"", ""}, {"a", "/t/x.mid"}, {"b", "true"}, {"c", "/t/y.mid"}, {"d", "true"}},
         {"", "/t/x.mid", "/t/x.mid", "/t/y.mid", "/t/y.mid"}},
        // A page keeps the tune it played wherever it goes: its marker is
        // taken for the tune it carried, then set again where it now follows
        // that tune.
        {"remove 3: d keeps y",
         [](EditorState& s) { removePage(s, 3); },
         {{"a", "/t/x.mid"}, {"b", "true"}, {"d", "/t/y.mid"}},
         {"/t/x.mid", "/t/x.mid", "/t/y.mid"}},
        {"remove 1: b keeps x",
         [](EditorState& s) { removePage(s, 1); },
         {{"b", "/t/x.mid"}, {"c", "/t/y.mid"}, {"d", "true"}},
         {"/t/x.mid", "/t/y.mid", "/t/y.mid"}},
        {"move 4 to 1: d keeps y",
         [](EditorState& s) { movePage(s, 4, 1); },
         {{"d", "/t/y.mid"}, {"a", "/t/x.mid"}, {"b", "true"}, {"c", "/t/y.mid"}},
         {"/t/y.mid", "/t/x.mid", "/t/x.mid", "/t/y.mid"}},
        {"move 2 later: b and d keep theirs",
         [](EditorState& s) { movePage(s, 2, 3); },
         {{"a", "/t/x.mid"}, {"c", "/t/y.mid"}, {"b", "/t/x.mid"}, {"d", "/t/y.mid"}},
         {"/t/x.mid", "/t/y.mid", "/t/x.mid", "/t/y.mid"}},
        {"move 1 to 4: b keeps x",
         [](EditorState& s) { movePage(s, 1, 4); },
         {{"b", "/t/x.mid"}, {"c", "/t/y.mid"}, {"d", "true"}, {"a", "/t/x.mid"}},
         {"/t/x.mid", "/t/y.mid", "/t/y.mid", "/t/x.mid"}},
        {"order a b d c: c follows its own tune and becomes the marker",
         [](EditorState& s) {
             reorderPages(s, {1, 2, 4, 3});
         },
         {{"a", "/t/x.mid"}, {"b", "true"}, {"d", "/t/y.mid"}, {"c", "true"}},
         {"/t/x.mid", "/t/x.mid", "/t/y.mid", "/t/y.mid"}},
        {"new order d c b a",
         [](EditorState& s) {
             reorderPages(s, {4, 3, 2, 1});
         },
         {{"d", "/t/y.mid"}, {"c", "true"}, {"b", "/t/x.mid"}, {"a", "true"}},
         {"/t/y.mid", "/t/y.mid", "/t/x.mid", "/t/x.mid"}},
        {"move out of range changes nothing",
         [](EditorState& s) { movePage(s, 0, 2); },
         kFour,
         {"/t/x.mid", "/t/x.mid", "/t/y.mid", "/t/y.mid"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorState state = editor(kFour);
        c.change(state);
        EXPECT_EQ(pagesOf(state), c.pages);
        EXPECT_EQ(heard(state), c.heard);
        EXPECT_EQ(state.table[kLastStoredRow].image, "/row101.jpg");
    }
}

// The tune the built album plays on each page, by the page's text.
std::map<std::string, std::string> tunesByText(const EditorState& state) {
    std::map<std::string, std::string> tunes;
    for (const PageTune& tune : tuneRun(state.table, editorPageCount(state), false))
        tunes[state.table[tune.page].text] = tune.heard;
    return tunes;
}

// From a fixed start, 400 random inserts, removals, moves and reorders must leave each named page
// playing the tune it played at first, while the markers stay in the form that storing the pages
// produces.
TEST(PageOrder, NoSequenceOfOperationsChangesTheTuneAPagePlays) {
    // Markers carrying a tune, carrying none, a tune named again and pages
    // without one, as storing pages and albums made by hand leave them.
    const std::vector<Page> start = {{"p1", "/t/x.mid"},  {"p2", "true"},     {"p3", ""},
                                     {"p4", "true"},      {"p5", "/t/y.mid"}, {"p6", "/t/y.mid"},
                                     {"p7", "true"},      {"p8", ""},         {"p9", ""},
                                     {"p10", "/t/z.mid"}, {"p11", "true"},    {"p12", "/t/x.mid"}};
    EditorState state = editor(start, 12);
    std::map<std::string, std::string> expected = tunesByText(state);
    // p7's marker follows p6, which names y, so it plays y. p4's marker follows p3, which has no
    // tune, so it plays nothing.
    ASSERT_EQ(expected["p7"], "/t/y.mid");
    ASSERT_EQ(expected["p4"], "");
    // mt19937 with seed 29 gives the same raw numbers everywhere. uniform_int_distribution and
    // shuffle may map them differently between standard libraries, so a failing step number
    // applies to one library.
    std::mt19937 random(29);
    int inserted = 0;
    for (int step = 0; step < 400; ++step) {
        const int count = editorPageCount(state);
        auto page = [&](int last) { return std::uniform_int_distribution<int>(1, last)(random); };
        std::string done;
        switch (std::uniform_int_distribution<int>(0, 3)(random)) {
        case 0: {
            const int p = page(count);
            done = "insert " + std::to_string(p);
            // Growth stops at 20 pages, and insertPage can refuse. Only a page actually inserted
            // is named and expected to play nothing.
            if (count < 20 && insertPage(state, p)) {
                state.table[p].text = "new" + std::to_string(++inserted);
                expected[state.table[p].text] = "";
            }
            break;
        }
        case 1: {
            const int p = page(count);
            done = "remove " + std::to_string(p);
            // Removal happens only above four pages, so the table does not shrink to nothing.
            if (count > 4) removePage(state, p);
            break;
        }
        case 2: {
            const int from = page(count), to = page(count);
            done = "move " + std::to_string(from) + " to " + std::to_string(to);
            // from and to may be equal, which movePage must accept without change.
            movePage(state, from, to);
            break;
        }
        default: {
            // A random permutation of every page, which reorderPages must accept.
            std::vector<int> order(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i)
                order[static_cast<std::size_t>(i)] = i + 1;
            std::shuffle(order.begin(), order.end(), random);
            done = "new order";
            reorderPages(state, order);
        }
        }
        SCOPED_TRACE("step " + std::to_string(step) + ": " + done);
        for (const auto& [text, heard] : tunesByText(state)) {
            // Rows counted only because the page shown lies beyond them have no text and no
            // expected tune.
            if (!text.empty()) {
                ASSERT_EQ(heard, expected[text]) << text;
            }
        }
        // The markers stand as storing the pages would set them.
        ASSERT_NE(state.table[1].music, kContinuationMarker);
        for (int p = 2; p <= editorPageCount(state); ++p) {
            const std::string& music = state.table[p].music;
            if (!music.empty() && music != kContinuationMarker) {
                ASSERT_NE(music, carriedTune(state.table, p - 1)) << "page " << p;
            }
        }
        ASSERT_EQ(state.table[kLastStoredRow].image, "/row101.jpg");
    }
}

TEST(PageOrder, APageLeftEmptyStaysEmptyWhereverItGoes) {
    // Neither a page never stored nor a blank page gains a marker for
    // following a page without a tune.
    EditorState state = editor({{"a", ""}, {"b", "true"}, {"c", "/t/y.mid"}}, 5);
    state.blankPages.set(4);
    movePage(state, 3, 5);
    EXPECT_EQ(state.table[3], PageRecord{});
    EXPECT_EQ(state.table[4], PageRecord{});
    EXPECT_EQ(state.table[5].music, "/t/y.mid");
    ASSERT_TRUE(insertPage(state, 2));
    EXPECT_EQ(state.table[2].music, "");
    EXPECT_EQ(state.table[3].music, "true"); // b, after a page without a tune as before
    EXPECT_TRUE(state.blankPages[2]);
    EXPECT_TRUE(state.blankPages[4]); // the blank page, one later
}

// The blank mark on page 2 moves to 3 after the insert, and the inserted page is marked blank
// itself. Moving 3 to 5 takes the mark along, and removing page 1 drops that page's mark and
// shifts page 5's down to 4.
TEST(PageOrder, BlankMarksTravelWithTheirPages) {
    EditorState state = editor(kFour);
    state.blankPages.set(2);
    ASSERT_TRUE(insertPage(state, 1));
    EXPECT_TRUE(state.blankPages[1]); // the inserted page
    EXPECT_TRUE(state.blankPages[3]);
    EXPECT_FALSE(state.blankPages[2]);
    EXPECT_EQ(state.table[1].lineCount, "1"); // stored, so it is built
    movePage(state, 3, 5);
    EXPECT_TRUE(state.blankPages[5]);
    EXPECT_FALSE(state.blankPages[3]);
    removePage(state, 1);
    EXPECT_EQ(state.blankPages.count(), 1u);
    EXPECT_TRUE(state.blankPages[4]);
}

// With 100 pages an insert is refused and nothing changes. After page 100 goes, an insert at 50
// leaves row 50 empty, shifts old page 50 to 51 and old page 99 to 100.
TEST(PageOrder, TheHundredPageLimitHolds) {
    std::vector<Page> hundred;
    for (int p = 1; p <= kMaxEditorPage; ++p)
        hundred.push_back({std::to_string(p), ""});
    EditorState state = editor(hundred, 50);
    EXPECT_FALSE(insertPage(state, 50));
    EXPECT_EQ(pagesOf(state), hundred);
    removePage(state, 100);
    EXPECT_EQ(editorPageCount(state), 99);
    EXPECT_TRUE(insertPage(state, 50));
    EXPECT_EQ(state.table[50].text, "");
    EXPECT_EQ(state.table[51].text, "50");
    EXPECT_EQ(state.table[100].text, "99");

    // An order of 101 pages would reach row 101, the media stored last.
    std::vector<int> reversed;
    // The order covers rows kLastStoredRow down to 1, one entry past the page limit, so
    // reorderPages refuses it and the table, including that row's image, stays as it was.
    for (int p = kLastStoredRow; p >= 1; --p)
        reversed.push_back(p);
    const EditorState before = state;
    EXPECT_FALSE(reorderPages(state, reversed));
    EXPECT_EQ(state.table, before.table);
    EXPECT_EQ(state.table[kLastStoredRow].image, "/row101.jpg");
}

// A shorter order such as {2, 1} rearranges only the leading pages. A duplicate, a 0 or a page
// past the fourth is refused and changes nothing, and the single blank mark on d follows d.
TEST(PageOrder, ANewOrderTakesEveryPageOnceOrChangesNothing) {
    struct Case {
        std::vector<int> order;
        bool taken;
        std::vector<std::string> texts;
    } cases[] = {
        {{4, 3, 2, 1}, true, {"d", "c", "b", "a"}}, {{2, 1}, true, {"b", "a", "c", "d"}},
        {{1, 2, 3, 4}, true, {"a", "b", "c", "d"}}, {{1, 1, 2, 3}, false, {"a", "b", "c", "d"}},
        {{0, 1}, false, {"a", "b", "c", "d"}},      {{1, 6, 2, 3}, false, {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        EditorState state = editor(kFour);
        state.blankPages.set(4);
        EXPECT_EQ(reorderPages(state, c.order), c.taken);
        std::vector<std::string> texts;
        for (const Page& page : pagesOf(state))
            texts.push_back(page.text);
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(state.blankPages.count(), 1u);
        // Only the full reversal moves d, and with it the mark, to page 1. Every other case leaves
        // d at page 4.
        EXPECT_TRUE(state.blankPages[c.taken && c.order[0] == 4 ? 1 : 4]);
    }
}

// An empty table with page 1 shown counts 1. Four stored pages count 4 when page 2 is shown, and
// page 7 shown raises the count to 7.
TEST(PageOrder, ThePageCountReachesThePageShownOrTheLastStored) {
    EXPECT_EQ(editorPageCount(editor({}, 1)), 1);
    EXPECT_EQ(editorPageCount(editor(kFour, 2)), 4);
    EXPECT_EQ(editorPageCount(editor(kFour, 7)), 7);
}

// The blank mark on 6 makes six pages although only two are stored. Removing page 3 moves the mark
// to 5. Moving 5 to 1 leaves three pages, and the new order carries the mark to 3.
TEST(PageOrder, ABlankPageAfterThePageShownIsOneOfThePages) {
    // Marked blank and holding nothing, as a draft brings such a page back.
    EditorState state = editor({{"a", ""}, {"b", ""}}, 1);
    state.blankPages.set(6);
    EXPECT_EQ(editorPageCount(state), 6);
    removePage(state, 3);
    EXPECT_TRUE(state.blankPages[5]);
    EXPECT_EQ(editorPageCount(state), 5);
    movePage(state, 5, 1);
    EXPECT_TRUE(state.blankPages[1]);
    EXPECT_EQ(pagesOf(state), (std::vector<Page>{{"", ""}, {"a", ""}, {"b", ""}}));
    ASSERT_TRUE(reorderPages(state, {2, 3, 1}));
    EXPECT_TRUE(state.blankPages[3]);
    EXPECT_EQ(editorPageCount(state), 3);

    // On page 100 it takes the last place: nothing more is inserted.
    EditorState full = editor(kFour, 1);
    // A blank mark on the last allowed page fills the table, so the insert is refused and the mark
    // stays where it is.
    full.blankPages.set(kMaxEditorPage);
    EXPECT_EQ(editorPageCount(full), kMaxEditorPage);
    EXPECT_FALSE(insertPage(full, 2));
    EXPECT_TRUE(full.blankPages[kMaxEditorPage]);
    EXPECT_EQ(pagesOf(full).front(), kFour.front());
}

} // namespace
} // namespace core
