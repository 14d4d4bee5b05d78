// How long each page lasts and what it does to the tune: the viewer's decision,
// where the tune is cut, the wrap, and which media the admission rule lets be read.
#include "exportfloor/PagePlan.h"
#include "samplemedia/SampleSounds.h"

#include <QDir>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace exportfloor {
namespace {

using core::MusicDecision;

// Only the two fields the plan reads. The picture and text stay empty.
struct Row {
    std::string music, sound;
};

// Row i goes to page i + 1. Page 0 and every row past the list stay default-constructed.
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
    // Everything up to the last '/' is dropped, so "/a/sozai/long.wav" is looked up as "long.wav".
    // A name with no '/' gives npos + 1 = 0 and is kept whole. An unknown name is treated like a
    // negative length: it sets "broken" and returns -1.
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
    // The arguments are the table, 5 pages, album folder "/a/", a page time of 6 s, the warning
    // sink and the length function.
    const auto plans = planSounds(
        table, 5, "/a/", 6, [&](const std::string& w) { warnings.push_back(w); },
        lengths({{"long.wav", 10}, {"short.wav", 2}, {"edge.wav", 5}, {"odd.wav", 7.01}}));
    ASSERT_EQ(plans.size(), 5u);
    // Each page lasts the larger of the page time and its sound plus one second. Page 1 has no
    // sound: 6. long.wav: 10 + 1 = 11. short.wav: 2 + 1 = 3 < 6, so 6. edge.wav: 5 + 1 = 6 ties.
    // odd.wav: 7.01 + 1 = 8.01.
    const double seconds[] = {6, 11, 6, 6, 8.01};
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(plans[i].seconds, seconds[i]) << "page " << i + 1;
    // The sound's path is the album folder, then "sozai/", then the name.
    EXPECT_EQ(plans[1].soundFile, "/a/sozai/long.wav");
    EXPECT_TRUE(warnings.empty());
}

TEST(PagePlan, TheTuneFollowsTheViewersDecisionAndIsCutWhereTheViewerStopsIt) {
    const core::PageTable table =
        tableOf({{"1.mid", ""}, {"true", ""}, {"", ""}, {"", ""}, {"5.mid", ""}, {"6.mid", ""}});
    // Every tune admitted: the files are not there.
    const auto plans = planSounds(table, 6, "/a/", 6, {}, lengths({}),
                                  [](const std::string&) { return std::string(); });
    struct Expected {
        MusicDecision music;
        bool stopsAtEnd;
    };
    // Page 1 plays 1.mid, and page 2's "true" keeps it, so page 1 does not stop it. Page 2 does
    // nothing, and page 3's empty field unloads the tune, so page 2 stops it at its end. Page 4
    // has nothing to stop. Page 5 plays and is cut because page 6 loads another tune. Page 6, the
    // last, stops its own.
    const Expected expected[] = {
        {MusicDecision::play, false},   {MusicDecision::nothing, true},
        {MusicDecision::unload, false}, {MusicDecision::nothing, false},
        {MusicDecision::play, true},    {MusicDecision::unloadThenPlay, true}, // the end
    };
    for (int i = 0; i < 6; ++i) {
        // Decisions are compared through core::tuneAction, the same mapping the plan is held to.
        EXPECT_EQ(plans[i].tune, core::tuneAction(expected[i].music)) << "page " << i + 1;
        EXPECT_EQ(plans[i].tuneStopsAtEnd, expected[i].stopsAtEnd) << "page " << i + 1;
    }
    // A tune's path is built like a sound's, under sozai/.
    EXPECT_EQ(plans[0].tuneFile, "/a/sozai/1.mid");
}

TEST(PagePlan, ASoundThatCannotBeReadIsSilenceWithOneWarningNamingIt) {
    const core::PageTable table =
        tableOf({{"", "bad.wav"}, {"", "../x.wav"}, {"", "gone.wav"}, {"", "bad.wav"}});
    std::vector<std::string> warnings;
    const auto plans = planSounds(
        table, 4, "/a/", 6, [&](const std::string& w) { warnings.push_back(w); },
        lengths({{"bad.wav", -1}}));
    for (const PageSound& p : plans) {
        EXPECT_TRUE(p.soundFile.empty());
        // Each failing page is silent and lasts exactly the page time.
        EXPECT_DOUBLE_EQ(p.seconds, 6);
    }
    // Three warnings in page order: the repeat of bad.wav on page 4 adds none.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_NE(warnings[0].find("bad.wav"), std::string::npos);
    EXPECT_NE(warnings[1].find("../x.wav"), std::string::npos);
    EXPECT_NE(warnings[2].find("gone.wav"), std::string::npos);
}

TEST(PagePlan, EveryPageTheViewerShowsIsPlannedAndOnlyPlainNamesAreOpened) {
    core::PageTable table{};
    for (int p = 1; p <= core::kLastRow; ++p)
        table[p].sound = "a.wav";
    // A name with a parent step or an absolute path is never passed to the length function.
    table[2].sound = "../x.wav";
    table[3].sound = "/etc/x.wav";
    table[4].music = "../t.mid";
    std::vector<std::string> opened;
    const auto plans =
        planSounds(table, core::kLastRow, "/a/", 1, {}, [&](const std::string& file, std::string*) {
            opened.push_back(file);
            return 0.5;
        });
    EXPECT_EQ(plans.size(), std::size_t(core::kLastRow)) << "an album of 101 pages";
    EXPECT_EQ(plans.back().page, core::kLastRow);
    for (const std::string& file : opened)
        EXPECT_EQ(file, "/a/sozai/a.wav");
    // Every page but pages 2 and 3 is opened once.
    EXPECT_EQ(opened.size(), std::size_t(core::kLastRow - 2));
    EXPECT_TRUE(plans[1].soundFile.empty());
    EXPECT_TRUE(plans[2].soundFile.empty());
    // plans[3] is page 4, whose tune "../t.mid" gets no file.
    EXPECT_TRUE(plans[3].tuneFile.empty());
}

TEST(PagePlan, ASoundsLengthIsItsFramesOverItsRate) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("sozai"));
    const std::string stereo = dir.filePath("sozai/stereo.wav").toStdString();
    // The file has two channels, so it holds twice as many samples as frames. Its length must come
    // out of frames over rate: 3.0 s.
    ASSERT_TRUE(samplemedia::writeToneWav(stereo, 440, 3, 44100, 2));
    std::string why;
    EXPECT_NEAR(soundFileSeconds(stereo, &why), 3.0, 1e-3) << why;
    core::PageTable table{};
    table[1].sound = "stereo.wav";
    // With no length function given, the file itself is read. With a page time of 2, the page
    // lasts 3 + 1 = 4 s.
    const auto plans = planSounds(table, 1, dir.path().toStdString() + "/", 2, {});
    // Not 2 s, and not the 6 s of its samples either.
    EXPECT_NEAR(plans[0].seconds, 4.0, 1e-3);
    EXPECT_NE(plans[0].soundFile.find("stereo.wav"), std::string::npos);
}

TEST(PagePlan, ARefusedTuneIsSilenceWithOneWarningNamingItAndTheMarkerNamesNoFile) {
    QTemporaryDir dir, elsewhere;
    const std::string album = dir.path().toStdString() + "/";
    const std::string sozai = album + "sozai/";
    ASSERT_TRUE(QDir(dir.path()).mkdir("sozai"));
    const int keys[] = {60};
    ASSERT_TRUE(samplemedia::writeTestMidi(sozai + "good.mid", keys, 0.5));
    ASSERT_TRUE(
        samplemedia::writeTestMidi(sozai + "true", keys, 0.5)); // a file named as the marker
    // The refused kinds: a pipe, a sparse 1 TiB file, a file without the MIDI signature, a link
    // leading outside the album and a missing file.
    ASSERT_EQ(::mkfifo((sozai + "pipe.mid").c_str(), 0644), 0);
    { std::ofstream(sozai + "huge.mid") << "MThd"; }
    ASSERT_EQ(::truncate((sozai + "huge.mid").c_str(), off_t(1) << 40), 0);
    { std::ofstream(sozai + "text.mid") << "not a tune"; }
    const std::string outside = elsewhere.path().toStdString() + "/out.mid";
    ASSERT_TRUE(samplemedia::writeTestMidi(outside, keys, 0.5));
    std::filesystem::create_symlink(outside, sozai + "link.mid");
    const core::PageTable table = tableOf({{"true", ""},
                                           {"pipe.mid", ""},
                                           {"huge.mid", ""},
                                           {"text.mid", ""},
                                           {"link.mid", ""},
                                           {"gone.mid", ""},
                                           {"pipe.mid", ""},
                                           {"good.mid", ""},
                                           {"true", ""}});
    std::vector<std::string> warnings;
    const auto plans =
        planSounds(table, 9, album, 6, [&](const std::string& w) { warnings.push_back(w); });
    ASSERT_EQ(plans.size(), 9u);
    // The first seven pages have no tune and nothing heard.
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(plans[i].tuneFile.empty()) << "page " << i + 1;
        EXPECT_TRUE(plans[i].heardFile.empty()) << "page " << i + 1;
    }
    EXPECT_EQ(plans[7].tuneFile, sozai + "good.mid");
    // The marker page has no file of its own. Yet what is heard on it is page 8's good.mid, by
    // name and path.
    EXPECT_TRUE(plans[8].tuneFile.empty()) << "the marker carries, it names no file";
    EXPECT_EQ(plans[8].heardName, "good.mid");
    EXPECT_EQ(plans[8].heardFile, sozai + "good.mid");
    const char* named[] = {"pipe.mid", "huge.mid", "text.mid", "link.mid", "gone.mid"};
    // One warning per refused name, in page order. The repeat of pipe.mid on page 7 adds none.
    ASSERT_EQ(warnings.size(), std::size(named));
    for (std::size_t i = 0; i < std::size(named); ++i)
        EXPECT_NE(warnings[i].find(std::string("「") + named[i] + "」"), std::string::npos)
            << warnings[i];
}

TEST(PagePlan, PageOneCarriesTheWrapByTheCoresRule) {
    const core::PageTable table = tableOf({{"1.mid", ""}, {"true", ""}, {"3.mid", ""}});
    for (int count : {1, 3}) {
        // A one-page and a three-page album, with lengths({}) since no sounds are named.
        const auto plans = planSounds(table, count, "/a/", 6, {}, lengths({}));
        EXPECT_EQ(plans[0].wrap, core::tuneActionOn(table, 1, core::Arrival::wrap));
        // Arriving on page 1 by the wrap must both stop the tune and start it, the action
        // core::tuneActionOn gives for this table.
        EXPECT_EQ(plans[0].wrap, (core::TuneAction{.stop = true, .start = true}));
        for (std::size_t i = 1; i < plans.size(); ++i)
            EXPECT_EQ(plans[i].wrap, core::TuneAction{}) << "page " << i + 1;
    }
}

// A page's picture is admitted once for every export: a refused one leaves no
// file (so nothing reads it) and the page shows the notice; only a link out of
// the album is warned of, once, on the first page naming it.
TEST(PagePicture, OnlyAdmittedPicturesAreReadAndALinkOutOfTheAlbumIsToldOnce) {
    QTemporaryDir dir, elsewhere;
    const std::string album = dir.path().toStdString() + "/";
    const std::string sozai = album + "sozai/";
    ASSERT_TRUE(QDir(dir.path()).mkdir("sozai"));
    { std::ofstream(sozai + "a.png") << "png"; }
    ASSERT_EQ(::mkfifo((sozai + "pipe.png").c_str(), 0644), 0);
    { std::ofstream(sozai + "huge.png") << "png"; }
    ASSERT_EQ(::truncate((sozai + "huge.png").c_str(), off_t(1) << 40), 0);
    { std::ofstream(elsewhere.path().toStdString() + "/out.png") << "png"; }
    std::filesystem::create_symlink(elsewhere.path().toStdString() + "/out.png",
                                    sozai + "link.png");
    // A relative link resolves inside sozai/ to a.png, so it is admitted. Its file path keeps the
    // link's own name.
    std::filesystem::create_symlink("a.png", sozai + "inside.png");
    struct Case {
        std::string name, file;
        bool refused, warned;
    };
    const Case cases[] = {{"", "", false, false},
                          {"a.png", sozai + "a.png", false, false},
                          {"inside.png", sozai + "inside.png", false, false},
                          {"link.png", "", true, true},
                          {"pipe.png", "", true, false},
                          {"huge.png", "", true, false},
                          {"gone.png", "", true, false},
                          {"../x.png", "", true, false},
                          {"link.png", "", true, false}}; // told on its first page only
    core::PageTable table{};
    for (std::size_t i = 0; i < std::size(cases); ++i)
        table[i + 1].image = cases[i].name;
    // Page numbers in the result run from 1 and follow the table's order.
    const auto pictures = planPictures(table, int(std::size(cases)), album);
    ASSERT_EQ(pictures.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("page " + std::to_string(i + 1) + " " + c.name);
        EXPECT_EQ(pictures[i].page, int(i) + 1);
        EXPECT_EQ(pictures[i].name, c.name);
        EXPECT_EQ(pictures[i].file, c.file);
        EXPECT_EQ(pictures[i].refused(), c.refused);
        // Only the first page naming link.png carries the warning. Pages refused for any other
        // reason carry none.
        EXPECT_EQ(pictures[i].warning.empty(), !c.warned);
        if (c.warned)
            EXPECT_EQ(pictures[i].warning,
                      "画像ファイル「link.png」はアルバムのフォルダの外にあるため書き出しません。");
    }
}

} // namespace
} // namespace exportfloor
