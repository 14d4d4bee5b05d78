#include "core/Continuation.h"

#include <gtest/gtest.h>

using namespace core;

namespace {

// Stores the tunes on pages 1, 2, ... in order, as the editor does on "next page".
PageTable storeInOrder(const std::vector<std::string>& tunes) {
    PageTable table{};
    for (std::size_t i = 0; i < tunes.size(); ++i) {
        const int p = static_cast<int>(i) + 1;
        table[p].music = tunes[i];
        markContinuation(table, p);
    }
    return table;
}

std::vector<std::string> musicOf(const PageTable& table, int pages) {
    std::vector<std::string> out;
    for (int p = 1; p <= pages; ++p)
        out.push_back(table[p].music);
    return out;
}

} // namespace

TEST(MarkContinuation, RepeatedTunesBecomeMarkersWhenStoredInOrder) {
    struct Case {
        const char* what;
        std::vector<std::string> stored, expected;
    } cases[] = {
        {"one tune over three pages", {"A", "A", "A"}, {"A", "true", "true"}},
        {"a new tune after a carried one", {"A", "A", "B"}, {"A", "true", "B"}},
        {"no tune after a carried one", {"A", "A", ""}, {"A", "true", ""}},
        {"a tune coming back after another", {"A", "B", "A"}, {"A", "B", "A"}},
        {"pages without music", {"", "", ""}, {"", "true", "true"}},
        {"two tunes each over two pages", {"A", "A", "B", "B"}, {"A", "true", "B", "true"}},
        {"page 1 is never marked", {"", "A"}, {"", "A"}},
        {"a carried tune is followed back through markers",
         {"A", "A", "A", "A"},
         {"A", "true", "true", "true"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(musicOf(storeInOrder(c.stored), int(c.stored.size())), c.expected) << c.what;
}

TEST(MarkContinuation, GoingBackOverAPageKeepsTheTuneTheUserChose) {
    // A, A, B, B stored in order, then the user steps back from page 4 to page 2,
    // which stores page 4 and page 3 again with what their boxes show.
    PageTable table = storeInOrder({"A", "A", "B", "B"});
    table[4].music = "B"; // the box of page 4 still shows B when it was just left
    markContinuation(table, 4);
    table[3].music = "B";
    markContinuation(table, 3);
    EXPECT_EQ(musicOf(table, 4), (std::vector<std::string>{"A", "true", "B", "true"}));
}

TEST(MusicDecision, FollowsThePreviousAndCurrentFieldsAlone) {
    struct Case {
        int page;
        std::string previous, current;
        MusicDecision outcome;
    } cases[] = {
        {1, "", "", MusicDecision::play},
        {1, "", "true", MusicDecision::play},
        {1, "", "1.mid", MusicDecision::play},
        {2, "", "", MusicDecision::nothing},
        {2, "", "true", MusicDecision::nothing},
        {2, "", "2.mid", MusicDecision::play},
        {2, "true", "true", MusicDecision::nothing},
        {2, "1.mid", "true", MusicDecision::nothing},
        {2, "true", "", MusicDecision::unload},
        {2, "1.mid", "", MusicDecision::unload},
        {2, "true", "2.mid", MusicDecision::unloadThenPlay},
        {2, "1.mid", "2.mid", MusicDecision::unloadThenPlay},
        {2, "1.mid", "1.mid", MusicDecision::unloadThenPlay}, // names are never compared
        {2, "TRUE", "True", MusicDecision::unloadThenPlay},   // the marker is case-sensitive
    };
    for (const auto& c : cases) {
        PageTable table{};
        table[c.page - 1].music = c.previous;
        table[c.page].music = c.current;
        EXPECT_EQ(musicDecision(table, c.page), c.outcome)
            << "page " << c.page << " '" << c.previous << "' -> '" << c.current << "'";
    }
}
