// How long each page lasts, where it starts on the frame grid, and what it does
// to the tune: the viewer's decision, and a fade where the tune is cut.
#include "video/PagePlan.h"
#include "samplemedia/SampleSounds.h"
#include "video/Mp4Writer.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace video {
namespace {

using core::MusicDecision;

// One page's music and sound columns; the page number is the row's position plus one.
struct Row {
    std::string music, sound;
};

// Row i fills page i+1, and every later page keeps the default record.
core::PageTable tableOf(const std::vector<Row>& rows) {
    core::PageTable table{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        table[i + 1].music = rows[i].music;
        table[i + 1].sound = rows[i].sound;
    }
    return table;
}

// Sounds by name: their length in seconds, negative for one that cannot be read.
SoundLength lengths(std::map<std::string, double> seconds) {
    // Looks up by the name after the last '/', so "/a/sozai/long.wav" finds "long.wav". An unknown
    // name or a negative length sets the error text and returns -1. The map is captured by copy,
    // so the returned function owns it.
    return [seconds](const std::string& file, std::string* error) {
        const std::string name = file.substr(file.rfind('/') + 1);
        const auto it = seconds.find(name);
        if (it == seconds.end() || it->second < 0) {
            *error = "broken";
            return -1.0;
        }
        return it->second;
    };
}

TEST(PagePlan, PagesLastTheirSoundAndASecondButNeverLessThanThePageTime) {
    const core::PageTable table =
        tableOf({{"", ""}, {"", "long.wav"}, {"", "short.wav"}, {"", "edge.wav"}, {"", "odd.wav"}});
    std::vector<std::string> warnings;
    const auto plans = planPages(
        table, 5, "/a/", 6, [&](const std::string& w) { warnings.push_back(w); },
        lengths({{"long.wav", 10}, {"short.wav", 2}, {"edge.wav", 5}, {"odd.wav", 7.01}}));
    ASSERT_EQ(plans.size(), 5u);
    // At a page time of 6, a page lasts its sound plus 1 s, but never less than 6 s: long gives
    // 10+1=11, short gives 3 raised to 6, edge gives exactly 6, and odd gives 8.01.
    const double seconds[] = {6, 11, 6, 6, 8.01};
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(plans[i].seconds, seconds[i]) << "page " << i + 1;
    EXPECT_EQ(plans[1].soundFile, "/a/sozai/long.wav");
    EXPECT_TRUE(warnings.empty());
}

TEST(PagePlan, PagesStartOnTheFrameGridAndAddUpToTheWholeDuration) {
    // Lengths in fractions of a frame: each page starts on the frame nearest
    // its exact start, so the rounding never adds up over the pages.
    const core::PageTable table =
        tableOf({{"", "a.wav"}, {"", "a.wav"}, {"", "a.wav"}, {"", "a.wav"}, {"", "a.wav"}});
    // Each page lasts 0.213+1 = 1.213 s, which is not a whole number of frames, so each page start
    // has to be rounded.
    const auto plans = planPages(table, 5, "/a/", 1, {}, lengths({{"a.wav", 0.213}}));
    std::int64_t next = 0;
    for (const PagePlan& p : plans) {
        EXPECT_EQ(p.firstFrame, next) << "page " << p.page;
        next = p.firstFrame + p.frames;
    }
    // The whole plan stays within half a frame of 5 × 1.213 = 6.065 s.
    EXPECT_NEAR(double(next) / kFrameRate, 5 * 1.213, 0.5 / kFrameRate);
}

TEST(PagePlan, TheTuneFollowsTheViewersDecisionAndIsCutWhereTheViewerStopsIt) {
    const core::PageTable table =
        tableOf({{"1.mid", ""}, {"true", ""}, {"", ""}, {"", ""}, {"5.mid", ""}, {"6.mid", ""}});
    const auto plans = planPages(table, 6, "/a/", 6, {}, lengths({}));
    struct Expected {
        MusicDecision music;
        bool stopsAtEnd;
    };
    // Page 2's "true" keeps the tune on and cuts it at its end, because page 3 unloads it. Page
    // 5's tune is cut because page 6 starts another one. Page 6 stops at its end because it is the
    // last page.
    const Expected expected[] = {
        {MusicDecision::play, false},   {MusicDecision::nothing, true},
        {MusicDecision::unload, false}, {MusicDecision::nothing, false},
        {MusicDecision::play, true},    {MusicDecision::unloadThenPlay, true}, // the end
    };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(plans[i].tune, core::tuneAction(expected[i].music)) << "page " << i + 1;
        EXPECT_EQ(plans[i].tuneStopsAtEnd, expected[i].stopsAtEnd) << "page " << i + 1;
    }
    EXPECT_EQ(plans[0].tuneFile, "/a/sozai/1.mid");
}

TEST(PagePlan, ASoundThatCannotBeReadIsSilenceWithOneWarningNamingIt) {
    const core::PageTable table =
        tableOf({{"", "bad.wav"}, {"", "../x.wav"}, {"", "gone.wav"}, {"", "bad.wav"}});
    std::vector<std::string> warnings;
    const auto plans = planPages(
        table, 4, "/a/", 6, [&](const std::string& w) { warnings.push_back(w); },
        lengths({{"bad.wav", -1}}));
    for (const PagePlan& p : plans) {
        EXPECT_TRUE(p.soundFile.empty());
        // Every failed sound leaves its page at the page time, 6 s.
        EXPECT_DOUBLE_EQ(p.seconds, 6);
    }
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_NE(warnings[0].find("bad.wav"), std::string::npos);
    EXPECT_NE(warnings[1].find("../x.wav"), std::string::npos);
    EXPECT_NE(warnings[2].find("gone.wav"), std::string::npos);
}

TEST(PagePlan, EveryPageTheViewerShowsIsPlannedAndOnlyPlainNamesAreOpened) {
    core::PageTable table{};
    for (int p = 1; p <= core::kLastRow; ++p)
        table[p].sound = "a.wav";
    table[2].sound = "../x.wav";
    table[3].sound = "/etc/x.wav";
    table[4].music = "../t.mid";
    std::vector<std::string> opened;
    // The length function records every path it is asked to open, which shows exactly which files
    // planPages opens.
    const auto plans =
        planPages(table, core::kLastRow, "/a/", 1, {}, [&](const std::string& file, std::string*) {
            opened.push_back(file);
            return 0.5;
        });
    EXPECT_EQ(plans.size(), std::size_t(core::kLastRow)) << "an album of 101 pages";
    EXPECT_EQ(plans.back().page, core::kLastRow);
    for (const std::string& file : opened)
        EXPECT_EQ(file, "/a/sozai/a.wav");
    // Only the two refused sounds are missing from the count. Page 4's refused tune does not lower
    // it, because that page's sound is still a.wav.
    EXPECT_EQ(opened.size(), std::size_t(core::kLastRow - 2));
    EXPECT_TRUE(plans[1].soundFile.empty());
    EXPECT_TRUE(plans[2].soundFile.empty());
    EXPECT_TRUE(plans[3].tuneFile.empty());
}

TEST(PagePlan, ASoundsLengthIsItsFramesOverItsRate) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("sozai"));
    const std::string stereo = dir.filePath("sozai/stereo.wav").toStdString();
    ASSERT_TRUE(samplemedia::writeToneWav(stereo, 440, 3, 44100, 2));
    std::string why;
    EXPECT_NEAR(soundFileSeconds(stereo, &why), 3.0, 1e-3) << why;
    core::PageTable table{};
    table[1].sound = "stereo.wav";
    // Real file: 3 s of stereo at 44100 Hz is 132300 frames, which is 3 s. Its 264600 samples
    // would give 6 s. The page lasts 3+1 = 4 s, above the page time of 2.
    const auto plans = planPages(table, 1, dir.path().toStdString() + "/", 2, {});
    // Not 2 s, and not the 6 s of its samples either.
    EXPECT_NEAR(plans[0].seconds, 4.0, 1e-3);
    EXPECT_NE(plans[0].soundFile.find("stereo.wav"), std::string::npos);
}

} // namespace
} // namespace video
