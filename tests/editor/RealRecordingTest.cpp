// The record button with the real media backend on SDL's file-backed driver:
// the beep goes out first, then the tone coming in lands in the file the user
// named.
#include "samplemedia/SampleSounds.h"
#include "tests/editor/EditorFixture.h"
#include "tests/support/DiskAudio.h"

#include <chrono>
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

TEST(RealRecording, BeepThenTheInputToneIsSavedToTheChosenFile) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const fs::path dir = temp.path().toStdString();
    InDirectory in(dir);
    // Found by its bare name in the current directory, as beside the program.
    fs::copy_file(fs::path(ALBUM_KIT_DIR) / "Beep.wav", dir / "Beep.wav");
    ASSERT_TRUE(writeToneRaw(dir / "in.raw", kInputHz, 10.0, kRate, 1, 0.5));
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

} // namespace
} // namespace folvane::test
