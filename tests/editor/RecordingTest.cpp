// Tune and sound buttons, the record button, and unsound: the exact command
// texts, their order and the states of the buttons.
#include "tests/editor/EditorFixture.h"

namespace folvane::test {
namespace {

using Strings = std::vector<std::string>;

// The exact sequence unsound sends when nothing is being recorded: the recorder alias roku is
// stopped and closed, the wave sound is stopped, then the tune alias myum is stopped and closed.
// The tests compare calls() to the whole list, so both order and count matter.
const Strings kUnsound{"stop roku", "close roku", "sndPlaySound(null, 3)", "stop myum",
                       "close myum"};

using TuneAndSound = EditorTest;

// The path holds a blank and non-ASCII text, and the open command carries it in double quotes.
// Each Command4 click sends its own open and play with nothing stopped in between. Command5 then
// sends stop before close.
TEST_F(TuneAndSound, TunePlaysTheMidiPathQuotedAndStopsWithClose) {
    type("Text2", QStringLiteral("/my tunes/曲 1.mid"));
    click("Command4");
    click("Command4"); // nothing is stopped first: both sends repeat
    click("Command5");
    EXPECT_EQ(calls(), (Strings{"open \"/my tunes/曲 1.mid\" alias myum", "play myum notify",
                                "open \"/my tunes/曲 1.mid\" alias myum", "play myum notify",
                                "stop myum", "close myum"}));
}

// Command6 sends the sound box path with flag 3 and disables recording. Only Command7, whose null
// play stops the sound, enables Command8 again. The bare calls() call discards what was recorded
// so far, so the next check sees only Command7's call.
TEST_F(TuneAndSound, SoundPlayDisablesRecordingUntilSoundStop) {
    type("Text3", QStringLiteral("/my sounds/a.wav"));
    click("Command6");
    EXPECT_EQ(calls(), Strings{"sndPlaySound(\"/my sounds/a.wav\", 3)"});
    EXPECT_FALSE(button("Command8")->isEnabled());
    click("Command9"); // unsound stops the sound but leaves the record button alone
    EXPECT_FALSE(button("Command8")->isEnabled());
    calls();
    click("Command7");
    EXPECT_EQ(calls(), Strings{"sndPlaySound(null, 3)"});
    EXPECT_TRUE(button("Command8")->isEnabled());
}

// With Text2 and Text3 empty, neither play button sends anything, and the record button keeps its
// idle caption and stays enabled.
TEST_F(TuneAndSound, EmptyBoxesPlayNothingAndChangeNothing) {
    click("Command4");
    click("Command6");
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(button("Command8")->isEnabled());
    EXPECT_EQ(button("Command8")->text(), kRecordCaption);
}

// startRecording queues exactly one dialog answer before clicking record, so each test sees one
// showing per start. expectIdle checks the state left after a finished cycle.
class Recording : public EditorTest {
  protected:
    void startRecording(const QString& path) {
        dialog.answers = {path};
        click("Command8");
    }
    void expectIdle() {
        EXPECT_EQ(button("Command8")->text(), kRecordCaption);
        // A finished cycle leaves the caption at 10 pt. A button that was never used keeps 9.75 pt
        // (see the cancel test), and 8 pt is used while recording.
        EXPECT_DOUBLE_EQ(button("Command8")->font().pointSizeF(), 10);
        EXPECT_TRUE(button("Command6")->isEnabled());
        EXPECT_TRUE(button("Command7")->isEnabled());
    }
    const QString file = QStringLiteral("/my sounds/new recording.wav");
};

TEST_F(Recording, FullCycleSendsTheCommandsInOrderAndSwitchesTheButtons) {
    startRecording(file);

    ASSERT_EQ(dialog.showings.size(), 1u);
    EXPECT_TRUE(dialog.showings[0].save);
    EXPECT_EQ(dialog.showings[0].filter, QStringLiteral("WAVEファイル(wav)|wav"));
    EXPECT_EQ(dialog.showings[0].defaultExt, QStringLiteral("wav"));
    // The dialog's file name is cleared after the showing, so the next recording starts from an
    // empty name, as the second-recording test checks.
    EXPECT_TRUE(dialog.fileName().isEmpty());
    EXPECT_EQ(text("Text3"), file);
    // The beep is played with flag 2 and stopped with a null play before "record roku", so
    // recording starts only once the beep is done.
    EXPECT_EQ(calls(),
              (Strings{"open new alias roku type waveaudio", "sndPlaySound(\"Beep.wav\", 2)",
                       "sndPlaySound(null, 2)", "record roku"}));
    EXPECT_EQ(button("Command8")->text(), QStringLiteral("ｽﾄｯﾌﾟ/SAVE"));
    EXPECT_DOUBLE_EQ(button("Command8")->font().pointSizeF(), 8);
    EXPECT_FALSE(button("Command6")->isEnabled());
    EXPECT_FALSE(button("Command7")->isEnabled());
    EXPECT_TRUE(button("Command8")->isEnabled());

    click("Command8");
    // The path goes into the save command unquoted, blanks and all.
    EXPECT_EQ(calls(),
              (Strings{"stop roku", "save roku /my sounds/new recording.wav", "close roku"}));
    expectIdle();
}

TEST_F(Recording, SaveThatFailsIsReportedNamingTheFile) {
    startRecording(file);
    click("Command8");
    EXPECT_TRUE(messages.messages.empty()); // a save that worked says nothing

    // From here the media double fails "save roku" with NothingRecorded. The resulting message
    // must name the file and carry the could-not-save text, and the buttons must still return to
    // idle.
    media.failCommands("save roku", media::NothingRecorded);
    startRecording(file);
    click("Command8");
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].contains(file)) << messages.messages[0].toStdString();
    EXPECT_TRUE(messages.messages[0].contains(QStringLiteral("保存できませんでした")));
    expectIdle();
}

// The stop click saves to whatever Text3 holds at that moment, not to the name the dialog returned
// when recording began.
TEST_F(Recording, StopSavesToWhatTheSoundBoxHoldsThen) {
    startRecording(file);
    type("Text3", QStringLiteral("/typed/later.wav"));
    calls();
    click("Command8");
    EXPECT_EQ(calls(), (Strings{"stop roku", "save roku /typed/later.wav", "close roku"}));
}

// A nullopt answer stands for a cancelled dialog. Nothing is sent, Text3 keeps its earlier text,
// and the font stays at its laid-out 9.75 pt.
TEST_F(Recording, CancelledSaveDialogStartsNothing) {
    type("Text3", QStringLiteral("/kept.wav"));
    dialog.answers = {std::nullopt};
    click("Command8");
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(text("Text3"), QStringLiteral("/kept.wav"));
    EXPECT_EQ(button("Command8")->text(), kRecordCaption);
    EXPECT_DOUBLE_EQ(button("Command8")->font().pointSizeF(), 9.75); // as laid out
    EXPECT_TRUE(button("Command6")->isEnabled());
}

TEST_F(Recording, AnotherRecordingAfterTheFirstAsksForANewName) {
    startRecording(file);
    click("Command8");
    calls();
    startRecording(QStringLiteral("/second.wav"));
    ASSERT_EQ(dialog.showings.size(), 2u);
    EXPECT_TRUE(dialog.showings[1].fileName.isEmpty());
    EXPECT_EQ(calls().back(), "record roku");
}

// unsound, run by both page buttons and by closing the window.
using Unsound = Recording;

// When no recording runs, next page, previous page and closing the window each send the full
// kUnsound list.
TEST_F(Unsound, StopsEveryMediumWhenNothingIsRecorded) {
    click("Command9");
    EXPECT_EQ(calls(), kUnsound);
    click("Command11");
    EXPECT_EQ(calls(), kUnsound);
    window->close();
    EXPECT_EQ(calls(), kUnsound);
}

// The loop reopens the editor for each of the three ways of leaving. Leaving during a recording
// saves to the file confirmed at start, even though Command3 has meanwhile picked another sound.
// This differs from the record button's own stop, which uses Text3. Text4 is typed so the page
// holds something before the page turn.
TEST_F(Unsound, FinishesARecordingToTheNameConfirmedWhenItStarted) {
    struct Leave {
        const char* how;
        std::function<void()> act;
    } ways[] = {
        {"next page", [&] { click("Command9"); }},
        {"previous page", [&] { click("Command11"); }},
        {"closing the window", [&] { window->close(); }},
    };
    for (const Leave& leave : ways) {
        SCOPED_TRACE(leave.how);
        open();
        startRecording(file);
        // Meanwhile the user picks another, existing sound: it must not be overwritten.
        dialog.answers = {QStringLiteral("/sounds/existing.wav")};
        click("Command3");
        type("Text4", QStringLiteral("a page"));
        calls();

        leave.act();

        EXPECT_EQ(calls(),
                  (Strings{"stop roku", "save roku /my sounds/new recording.wav", "close roku",
                           "sndPlaySound(null, 3)", "stop myum", "close myum"}));
        expectIdle();
    }
}

// A WriteFailed save during a page turn produces exactly one message, and it names the recording's
// file.
TEST_F(Unsound, RecordingThatCannotBeSavedOnAPageTurnIsReported) {
    media.failCommands("save roku", media::WriteFailed);
    startRecording(file);
    type("Text4", QStringLiteral("a page"));
    click("Command9");
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].contains(file)) << messages.messages[0].toStdString();
}

// After a page turn has finished the recording, the record button is idle. Its next click
// therefore shows the dialog again, and a cancelled answer sends nothing.
TEST_F(Unsound, RecordButtonStopAfterAPageTurnStartsAFreshCycle) {
    startRecording(file);
    type("Text4", QStringLiteral("text"));
    click("Command9");
    calls();
    // The button is idle again, so its next click asks for a new recording.
    dialog.answers = {std::nullopt};
    click("Command8");
    EXPECT_EQ(dialog.showings.size(), 2u);
    EXPECT_TRUE(calls().empty());
}

} // namespace
} // namespace folvane::test
