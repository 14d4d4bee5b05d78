// The record button with the real media backend on SDL's file-backed driver:
// the beep goes out first, then the tone coming in lands in the file the user
// named.
#include "core/Draft.h"
#include "editor/DraftStore.h"
#include "samplemedia/SampleSounds.h"
#include "tests/albumbuild/SyscallSpy.h"
#include "tests/editor/EditorFixture.h"
#include "tests/support/DiskAudio.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace folvane::test {
namespace {

namespace fs = std::filesystem;
using namespace samplemedia;
using namespace testsupport;
using namespace std::chrono_literals;

constexpr int kRate = 44100;
constexpr double kInputHz = 1000; // the tone at the recording input
constexpr double kBeepHz = 880;   // Beep.wav

// A folder holding Beep.wav and 10 s of the input tone, made the current
// directory: Beep.wav is found by its bare name there, as beside the program.
class RealRecording : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        in.emplace(dir);
        fs::copy_file(fs::path(ALBUM_KIT_DIR) / "Beep.wav", dir / "Beep.wav");
        ASSERT_TRUE(writeToneRaw(dir / "in.raw", kInputHz, 10.0, kRate, 1, 0.5));
    }
    QTemporaryDir temp;
    const fs::path dir = temp.path().toStdString();
    std::optional<InDirectory> in;
};

TEST_F(RealRecording, BeepThenTheInputToneIsSavedToTheChosenFile) {
    fs::create_directory(dir / "my sounds");
    const fs::path target = dir / "my sounds" / "録音 1.wav";

    DiskAudio disk(dir / "out.raw", dir / "in.raw", 2);
    const std::unique_ptr<media::MediaPort> media = media::makeSdlMedia();
    ScriptedDialog dialog;
    CapturedMessages messages;
    Folvane window({*media, dialog, messages, media::programDir()});
    window.show();
    auto* record = window.findChild<QPushButton*>(QStringLiteral("Command8"));
    ASSERT_NE(record, nullptr);

    dialog.answers = {QString::fromStdString(target.string())};
    record->click();
    ASSERT_EQ(record->text(), kStopSaveCaption);
    std::this_thread::sleep_for(1500ms);
    record->click();
    ASSERT_EQ(record->text(), kRecordCaption);

    const Pcm out = disk.read();
    const auto beep = firstSoundFrame(out, 0, 0.05);
    ASSERT_TRUE(beep) << "no beep was heard";
    EXPECT_GT(toneLevel(out, kBeepHz, *beep, kRate / 5), 0.1);

    const auto wav = readWav(target);
    ASSERT_TRUE(wav) << "no WAV at " << target;
    const auto onset = firstSoundFrame(wav->pcm, 0, 0.05);
    ASSERT_TRUE(onset) << "the recording is silent";
    EXPECT_GT(toneLevel(wav->pcm, kInputHz, *onset, kRate / 2), 0.3);
    EXPECT_LT(toneLevel(wav->pcm, kBeepHz, *onset, kRate / 2), 0.02);
}

// With a draft, the recording is spooled beside it as it runs, a WAV readable
// at any moment; once saved to the chosen file the spool goes, and the draft
// no longer names a recording.
TEST_F(RealRecording, ARecordingWithADraftIsSpooledUntilItIsSaved) {
    const fs::path target = dir / "録音 2.wav";

    DiskAudio disk(dir / "out.raw", dir / "in.raw", 2);
    const std::unique_ptr<media::MediaPort> media = media::makeSdlMedia();
    ScriptedDialog dialog;
    CapturedMessages messages;
    Folvane window({*media, dialog, messages, media::programDir(), dir / "state"});
    window.show();
    auto* record = window.findChild<QPushButton*>(QStringLiteral("Command8"));
    dialog.answers = {QString::fromStdString(target.string())};
    record->click();
    ASSERT_EQ(record->text(), kStopSaveCaption);
    const fs::path spool = window.draftStore()->recordingSpool();
    std::this_thread::sleep_for(1500ms);

    const auto running = readWav(spool);
    ASSERT_TRUE(running) << "no readable spool at " << spool;
    EXPECT_GT(running->pcm.seconds(), 0.5);
    const auto onset = firstSoundFrame(running->pcm, 0, 0.05);
    ASSERT_TRUE(onset) << "the spool is silent";
    EXPECT_GT(toneLevel(running->pcm, kInputHz, *onset, kRate / 4), 0.3);
    window.draftStore()->flush();
    EXPECT_EQ(core::readDraft(testsupport::readFile(window.draftStore()->file())).draft.recording,
              target.string());

    spy::recordSyncs(target);
    record->click();
    const std::vector<spy::Sync> syncs = spy::stopRecording();
    ASSERT_EQ(record->text(), kRecordCaption);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_FALSE(fs::exists(spool));
    // The saved file reaches the disk, and its name the folder, before the
    // spool, the other copy of what was heard, goes.
    const std::vector<spy::Call> calls = spy::recordedCalls();
    const auto renamed = std::find_if(calls.begin(), calls.end(), [&](const spy::Call& c) {
        return c.what == "rename" && c.to.filename() == target.filename();
    });
    ASSERT_NE(renamed, calls.end()) << "the recording is not put in place by a rename";
    const auto synced = std::find_if(calls.begin(), renamed, [&](const spy::Call& c) {
        return c.what == "fsync" && c.file.filename() == renamed->file.filename();
    });
    EXPECT_NE(synced, renamed) << "the recording is renamed into place unsynced";
    const auto folderSynced = std::find_if(renamed, calls.end(), [&](const spy::Call& c) {
        return c.what == "fsync" && c.file == fs::canonical(target.parent_path());
    });
    const auto spoolGone = std::find_if(calls.begin(), calls.end(), [&](const spy::Call& c) {
        return c.what == "unlink" && c.file.filename() == spool.filename();
    });
    ASSERT_NE(spoolGone, calls.end());
    EXPECT_LT(folderSynced, spoolGone) << "the spool goes before the saved name is on the disk";
    EXPECT_TRUE(std::any_of(syncs.begin(), syncs.end(), [&](const spy::Sync& s) {
        return !s.folder && s.content == testsupport::readFile(target) && s.albumFile.empty();
    })) << "the whole recording is not synced before it takes its name";
    const auto saved = readWav(target);
    ASSERT_TRUE(saved) << "no WAV at " << target;
    EXPECT_GE(saved->pcm.frames(), running->pcm.frames());
    QTRY_VERIFY_WITH_TIMEOUT(
        core::readDraft(testsupport::readFile(window.draftStore()->file())).draft.recording.empty(),
        5000);
}

} // namespace
} // namespace folvane::test
