// Stepping through albums: the commands sent for the tune and the sound at the
// load and at each "次", the four buttons, and closing the window.
#include "tests/viewer/ViewerFixture.h"

#include <QTest>
#include <gtest/gtest.h>

namespace viewer::test {
namespace {

using Calls = std::vector<std::string>;

// Music fields of the pages, and what is sent at the load and then at each
// click on "次", with T(name) an open and play of that tune.
struct AlbumCase {
    const char* name;
    std::vector<std::string> music;
    // Its size sets how many clicks are made: a case with four entries is checked at the load and
    // then at three clicks on "次", the last of which is the wrap for a three-page album.
    std::vector<Calls> expected; // [0] at the load, [i] at the i-th "次"
};

// expand replaces this marker and uses the entry after it as the tune name, so the marker can
// never be the last entry of a list.
constexpr const char* kOpenPlay = "<open+play>"; // followed by the name in the next entry

// Expands {"<open+play>", name} into the open and the play command.
Calls expand(const Calls& calls, const std::string& sozai) {
    Calls out;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i] == kOpenPlay) {
            // The ++i uses up the name, so it is not pushed again as a call of its own; an empty
            // name gives the open of the bare folder.
            out.push_back(openTune(sozai, calls[++i]));
            out.push_back(kPlay);
        } else {
            out.push_back(calls[i]);
        }
    }
    return out;
}

// gtest prints the case's name in failures instead of the struct's raw bytes.
void PrintTo(const AlbumCase& c, std::ostream* os) {
    *os << c.name;
}

class ContinuationAcrossPages : public ::testing::TestWithParam<AlbumCase> {};

TEST_P(ContinuationAcrossPages, SendsTheTuneCommandsOfEachStepInOrder) {
    const AlbumCase& c = GetParam();
    AlbumFolder folder;
    std::vector<Page> pages;
    for (const std::string& music : c.music)
        pages.push_back({"", music, "", {"p"}});
    folder.writeAlbum(pages);

    ViewerRun run(folder.dir());
    // An empty list gives zero pages, yet the load still sends the open and play of an empty name.
    EXPECT_EQ(run.album().state().pageCount, static_cast<int>(c.music.size()));
    // take() returns only what was sent since the previous take(), which the tests below rely on
    // when they call it once to drop the load's commands.
    EXPECT_EQ(run.take(), expand(c.expected[0], folder.sozai())) << "at the load";
    for (std::size_t step = 1; step < c.expected.size(); ++step) {
        run.clickNext();
        EXPECT_EQ(run.take(), expand(c.expected[step], folder.sozai())) << "at next " << step;
    }
    EXPECT_TRUE(run.messages.empty());
}

// kSoundOff is sent at every step. At a wrap it follows the stop and the close; on other pages it
// comes before them.
const std::string off = kSoundOff;

// The generator names each test after its case, so names must stay unique and be valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Albums, ContinuationAcrossPages,
    ::testing::Values(
        // No pages: page 1 is empty and every step wraps at once.
        AlbumCase{"EmptyAlbumFile",
                  {},
                  {{kOpenPlay, ""},
                   {kStop, kClose, off, kOpenPlay, ""},
                   {kStop, kClose, off, kOpenPlay, ""}}},
        AlbumCase{"OnePageRestartsItsTuneAtEveryStep",
                  {"1.mid"},
                  {{kOpenPlay, "1.mid"},
                   {kStop, kClose, off, kOpenPlay, "1.mid"},
                   {kStop, kClose, off, kOpenPlay, "1.mid"}}},
        AlbumCase{"MarkedPagesCarryTheTuneUntilTheWrap",
                  {"1.mid", "true", "true"},
                  {{kOpenPlay, "1.mid"}, {off}, {off}, {kStop, kClose, off, kOpenPlay, "1.mid"}}},
        AlbumCase{"ANameAfterAMarkReplacesTheTune",
                  {"1.mid", "true", "3.mid"},
                  {{kOpenPlay, "1.mid"}, {off}, {off, kStop, kClose, kOpenPlay, "3.mid"}}},
        AlbumCase{"AnEmptyFieldAfterAMarkStopsTheTune",
                  {"1.mid", "true", ""},
                  {{kOpenPlay, "1.mid"}, {off}, {off, kStop, kClose}}},
        AlbumCase{"ANameAfterANameReplacesTheTuneEvenWhenTheyRepeat",
                  {"1.mid", "2.mid", "1.mid"},
                  {{kOpenPlay, "1.mid"},
                   {off, kStop, kClose, kOpenPlay, "2.mid"},
                   {off, kStop, kClose, kOpenPlay, "1.mid"}}},
        AlbumCase{"NoMusicAnywhereSendsOnlyThePageOneOpen",
                  {"", "", "true"},
                  {{kOpenPlay, ""}, {off}, {off}, {kStop, kClose, off, kOpenPlay, ""}}},
        AlbumCase{"ANameAfterAnEmptyPageStartsWithoutStopping",
                  {"", "2.mid"},
                  {{kOpenPlay, ""}, {off, kOpenPlay, "2.mid"}}},
        AlbumCase{"AnEmptyFieldAfterANameStopsAndAMarkAfterThatDoesNothing",
                  {"1.mid", "", "true"},
                  {{kOpenPlay, "1.mid"}, {off, kStop, kClose}, {off}}},
        AlbumCase{"AMarkOnPageOneIsOpenedLikeAName",
                  {"true", "true"},
                  {{kOpenPlay, "true"}, {off}, {kStop, kClose, off, kOpenPlay, "true"}}}),
    [](const auto& row) { return std::string(row.param.name); });

// Each test gets a fresh folder with two pages. Page 1 has the tune 1.mid and the sound 1.wav;
// page 2 carries the tune on with "true" and has no sound.
class AlbumButtons : public ::testing::Test {
  protected:
    void SetUp() override {
        folder.writeAlbum({{"", "1.mid", "1.wav", {"一"}}, {"", "true", "", {"二"}}});
    }
    AlbumFolder folder;
};

TEST_F(AlbumButtons, MusicButtonsStopAndPlayAgainOnTheSamePage) {
    ViewerRun run(folder.dir());
    run.take();
    QTest::mouseClick(run.album().Command2, Qt::LeftButton);
    EXPECT_EQ(run.take(), Calls{kStop});
    // The alias is still open: the open is refused and the play resumes it.
    QTest::mouseClick(run.album().Command1, Qt::LeftButton);
    EXPECT_EQ(run.take(), (Calls{openTune(folder.sozai(), "1.mid"), kPlay}));
}

TEST_F(AlbumButtons, SoundButtonsPlayThePageSoundAndStopIt) {
    ViewerRun run(folder.dir());
    run.take();
    QTest::mouseClick(run.album().Command3, Qt::LeftButton);
    QTest::mouseClick(run.album().Command4, Qt::LeftButton);
    // Command3 plays the page's sound and Command4 sends the sound-off.
    EXPECT_EQ(run.take(), (Calls{soundOn(folder.sozai() + "1.wav"), kSoundOff}));
}

TEST_F(AlbumButtons, PresentingAPageNeverStartsItsSound) {
    ViewerRun run(folder.dir());
    // Only the load's commands are checked here; no button is pressed.
    for (const std::string& call : run.take())
        EXPECT_EQ(call.find("sndPlaySound(\""), std::string::npos) << call;
}

TEST_F(AlbumButtons, ButtonsOnAPageWithoutMediaSendTheBareFolder) {
    ViewerRun run(folder.dir());
    // Page 2 has an empty sound field and "true" as its tune. The sound gets the bare folder and
    // "true" is opened as a file name.
    run.clickNext();
    run.take();
    QTest::mouseClick(run.album().Command3, Qt::LeftButton);
    QTest::mouseClick(run.album().Command1, Qt::LeftButton);
    EXPECT_EQ(run.take(),
              (Calls{soundOn(folder.sozai()), openTune(folder.sozai(), "true"), kPlay}));
}

TEST_F(AlbumButtons, SoundStopsAtTheNextPageAndAtTheWrap) {
    ViewerRun run(folder.dir());
    run.take();
    QTest::mouseClick(run.album().Command3, Qt::LeftButton);
    run.clickNext();
    // The soundOn comes from the click; the kSoundOff comes from the step. Page 2 is marked, so no
    // tune command follows.
    EXPECT_EQ(run.take(), (Calls{soundOn(folder.sozai() + "1.wav"), kSoundOff}));
    run.clickNext(); // the wrap
    EXPECT_EQ(run.take(),
              (Calls{kStop, kClose, kSoundOff, openTune(folder.sozai(), "1.mid"), kPlay}));
}

TEST_F(AlbumButtons, ClosingTheWindowWhileATuneAndASoundPlayStopsBoth) {
    ViewerRun run(folder.dir());
    // take() is called after the click, so it drops both the load's commands and the soundOn; only
    // what close sends is left.
    QTest::mouseClick(run.album().Command3, Qt::LeftButton);
    run.take();
    run.close();
    EXPECT_EQ(run.take(), (Calls{kStop, kClose, kSoundOff}));
}

TEST_F(AlbumButtons, ADoubleClickOnNextStepsOnePage) {
    ViewerRun run(folder.dir());
    run.take();
    // A double click steps only once: the page goes to 2 and just one sound-off is sent.
    doubleClick(run.album().Label4);
    EXPECT_EQ(run.album().state().curPage, 2);
    EXPECT_EQ(run.take(), Calls{kSoundOff});
    EXPECT_EQ(run.album().Text1->toPlainText(), QStringLiteral("二\n"));
}

TEST_F(AlbumButtons, PagesComeInOrderAndWrapToTheFirst) {
    ViewerRun run(folder.dir());
    const QString texts[] = {QStringLiteral("一\n"), QStringLiteral("二\n"),
                             QStringLiteral("一\n")};
    for (int step = 0; step < 3; ++step) {
        EXPECT_EQ(run.album().Text1->toPlainText(), texts[step]) << "step " << step;
        // step % 2 + 1 gives pages 1, 2, 1 for steps 0, 1, 2; the third check sees the wrap back
        // to page 1.
        EXPECT_EQ(run.album().state().curPage, step % 2 + 1);
        run.clickNext();
    }
}

} // namespace
} // namespace viewer::test
