// Pages inserted, removed and moved in the editor's table, from tables: every
// page keeps what it holds, and the tune each page will play follows.
#include "core/PageOrder.h"
#include "core/Continuation.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace core {
namespace {

// Pages named by their text; a page's tune field beside it.
struct Page {
    std::string text, music;
};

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

std::vector<Page> pagesOf(const EditorState& state) {
    std::vector<Page> pages;
    for (int p = 1; p <= editorPageCount(state); ++p)
        pages.push_back({state.table[p].text, state.table[p].music});
    return pages;
}

std::vector<std::string> heard(const EditorState& state) {
    std::vector<std::string> tunes;
    for (int p = 1; p <= editorPageCount(state); ++p)
        tunes.push_back(carriedTune(state.table, p));
    return tunes;
}

bool operator==(const Page& a, const Page& b) {
    return a.text == b.text && a.music == b.music;
}
void PrintTo(const Page& p, std::ostream* os) {
    *os << "{" << p.text << "," << p.music << "}";
}

const std::vector<Page> kFour = {
    {"a", "/t/x.mid"}, {"b", "true"}, {"c", "/t/y.mid"}, {"d", "true"}};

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
        {"remove 3: d now carries x on",
         [](EditorState& s) { removePage(s, 3); },
         {{"a", "/t/x.mid"}, {"b", "true"}, {"d", "true"}},
         {"/t/x.mid", "/t/x.mid", "/t/x.mid"}},
        {"remove 1",
         [](EditorState& s) { removePage(s, 1); },
         {{"b", "true"}, {"c", "/t/y.mid"}, {"d", "true"}},
         {"true", "/t/y.mid", "/t/y.mid"}},
        {"move 4 to 1",
         [](EditorState& s) { movePage(s, 4, 1); },
         {{"d", "true"}, {"a", "/t/x.mid"}, {"b", "true"}, {"c", "/t/y.mid"}},
         {"true", "/t/x.mid", "/t/x.mid", "/t/y.mid"}},
        {"move 2 later",
         [](EditorState& s) { movePage(s, 2, 3); },
         {{"a", "/t/x.mid"}, {"c", "/t/y.mid"}, {"b", "true"}, {"d", "true"}},
         {"/t/x.mid", "/t/y.mid", "/t/y.mid", "/t/y.mid"}},
        {"move 1 to 4",
         [](EditorState& s) { movePage(s, 1, 4); },
         {{"b", "true"}, {"c", "/t/y.mid"}, {"d", "true"}, {"a", "/t/x.mid"}},
         {"true", "/t/y.mid", "/t/y.mid", "/t/x.mid"}},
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
}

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
        EXPECT_TRUE(state.blankPages[c.taken && c.order[0] == 4 ? 1 : 4]);
    }
}

TEST(PageOrder, ThePageCountReachesThePageShownOrTheLastStored) {
    EXPECT_EQ(editorPageCount(editor({}, 1)), 1);
    EXPECT_EQ(editorPageCount(editor(kFour, 2)), 4);
    EXPECT_EQ(editorPageCount(editor(kFour, 7)), 7);
}

} // namespace
} // namespace core
