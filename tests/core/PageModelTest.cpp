/*
 * Checks the page rules in PageModel. A page's music field holds a tune path, nothing, or the
 * marker "true", which carries on the tune before it. tuneRun walks pages 1 to count, optionally
 * wrapping once to page 1, and tells for each arrival whether to stop or start a tune, what is
 * heard and whether the tune stops after the page. tuneActionOn answers a single arrival,
 * pageSeconds sets how long a page lasts, and mediaFile and exportedMediaFile resolve media names
 * inside the album.
 */
#include "core/PageModel.h"
#include "core/AlbumLayout.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace core;

namespace {

// Tune i goes on page i + 1. Row 0 and all other fields stay empty.
PageTable albumOfTunes(const std::vector<std::string>& music) {
    PageTable table{};
    for (std::size_t i = 0; i < music.size(); ++i)
        table[i + 1].music = music[i];
    return table;
}

// One letter per step: S stop, P start, SP both, - neither; then the tune
// heard, then "|" where the tune stops after the page.
std::string describe(const std::vector<PageTune>& run) {
    std::string out;
    // For {"A", "true", ""} this gives "1:P(A) 2:-(A)| 3:S()|": A starts, carries over page 2 and
    // stops there because page 3 plays nothing.
    for (const PageTune& t : run) {
        if (!out.empty()) out += ' ';
        out += std::to_string(t.page) + ":";
        out += t.onArrival.stop ? "S" : "";
        out += t.onArrival.start ? "P" : "";
        if (!t.onArrival.stop && !t.onArrival.start) out += "-";
        out += "(" + t.heard + ")";
        if (t.stopsAfter) out += "|";
    }
    return out;
}

} // namespace

// In the wrap cases the tail shows whether page 1's tune continues. With {"A", "true"}, page 2
// carries A, so the wrapped page 1 has no "|". With {"A", "B"}, page 2 plays B, so it gets one.
TEST(TuneRun, ActionsAndTheTuneHeardOverARunOfPages) {
    struct Case {
        const char* what;
        std::vector<std::string> music;
        bool wrap;
        const char* expected;
    } cases[] = {
        {"one tune carried over three pages",
         {"A", "true", "true"},
         false,
         "1:P(A) 2:-(A) 3:-(A)|"},
        {"carried, then a new tune", {"A", "true", "B"}, false, "1:P(A) 2:-(A)| 3:SP(B)|"},
        {"carried, then none", {"A", "true", ""}, false, "1:P(A) 2:-(A)| 3:S()|"},
        {"a marker after an empty page plays nothing; a name after it stops and starts",
         {"", "true", "B"},
         false,
         "1:P() 2:-()| 3:SP(B)|"},
        {"page 1's marker names no tune", {"true", "true"}, false, "1:P() 2:-()|"},
        {"the wrap stops a carried tune and starts page 1's again",
         {"A", "true"},
         true,
         "1:P(A) 2:-(A)| 1:SP(A)"},
        {"after the wrap comes page 2 as after the first page 1",
         {"A", "B"},
         true,
         "1:P(A)| 2:SP(B)| 1:SP(A)|"},
        {"one page wraps onto itself", {"A"}, true, "1:P(A)| 1:SP(A)|"},
        {"the wrap stops even where nothing plays", {"", ""}, true, "1:P() 2:-()| 1:SP()"},
        {"no pages, no run", {}, true, ""},
    };
    for (const Case& c : cases) {
        const PageTable table = albumOfTunes(c.music);
        // The number of tunes is the page count, so an empty list gives a run of no pages.
        EXPECT_EQ(describe(tuneRun(table, int(c.music.size()), c.wrap)), c.expected) << c.what;
    }
}

// Page 2's marker on next does nothing, and page 3, with no tune, only stops. Page 4 only starts,
// because nothing plays after page 3. Page 5 replaces B with C, and wrapping to page 1 stops and
// starts again.
TEST(TuneRun, EachArrivalMeansWhatTheViewerDoes) {
    const PageTable table = albumOfTunes({"A", "true", "", "B", "C"});
    struct Case {
        int page;
        Arrival arrival;
        TuneAction expected;
    } cases[] = {
        {1, Arrival::opened, {.start = true}},
        {2, Arrival::next, {}},
        {3, Arrival::next, {.stop = true}},
        {4, Arrival::next, {.start = true}},
        {5, Arrival::next, {.stop = true, .start = true}},
        {1, Arrival::wrap, {.stop = true, .start = true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tuneActionOn(table, c.page, c.arrival), c.expected) << "page " << c.page;
}

TEST(PageSeconds, APageLastsItsTimeOrItsSoundAndOneSecond) {
    struct Case {
        double minimum;
        std::optional<double> sound;
        double expected;
    } cases[] = {
        {6, std::nullopt, 6}, {6, 3, 6}, {6, 5, 6}, {6, 5.5, 6.5}, {2, 3, 4}, {0.1, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(pageSeconds(c.minimum, c.sound), c.expected)
            << c.minimum << " " << c.sound.value_or(-1);
}

// Only a single plain name is joined as album/sozai/name; no extension is checked, so "3jpeg"
// passes. Empty names, "..", and names with a slash or backslash give nullopt.
TEST(MediaFile, APlainNameLiesInSozaiAndAnyOtherNameIsNoFile) {
    const std::filesystem::path album = "/albums/夏/";
    struct Case {
        const char* name;
        std::optional<std::filesystem::path> expected;
    } cases[] = {
        {"1.jpg", "/albums/夏/sozai/1.jpg"},
        {"3jpeg", "/albums/夏/sozai/3jpeg"},
        {"", std::nullopt},
        {"../x.wav", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"a\\b.mid", std::nullopt},
        {"..", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mediaFile(album, c.name), c.expected) << c.name;
    EXPECT_EQ(mediaFile("/albums/夏", "1.jpg"), mediaFile(album, "1.jpg"))
        << "with or without the trailing separator";
}

namespace core {
namespace {

// Beyond mediaFile's name rule, links are followed. A link to a file in the album is kept and a
// link outside is refused, while a missing file is kept for its caller to report. The process id
// keeps the folders of parallel runs apart.
TEST(ExportedMediaFile, OnlyWhatTheAlbumHolds) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("exported-" + std::to_string(::getpid()));
    fs::create_directories(root / "album" / "sozai");
    fs::create_directories(root / "elsewhere");
    std::ofstream(root / "album" / "sozai" / "1wav") << "x";
    std::ofstream(root / "elsewhere" / "secret.wav") << "x";
    fs::create_symlink(root / "elsewhere" / "secret.wav", root / "album" / "sozai" / "2wav");
    // A relative link target resolves against the link's own folder, here sozai.
    fs::create_symlink("1wav", root / "album" / "sozai" / "3wav");
    const struct {
        const char* name;
        bool kept;
    } cases[] = {
        {"1wav", true},     // a file of the album
        {"3wav", true},     // a link to another file of the album
        {"4wav", true},     // missing: its user tells
        {"2wav", false},    // a link out of the album
        {"../1wav", false}, // no plain name
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exportedMediaFile(root / "album", c.name).has_value(), c.kept) << c.name;
    fs::remove_all(root);
}

} // namespace
} // namespace core
