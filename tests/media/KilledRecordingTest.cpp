// A recorder killed with SIGKILL in the middle of a recording leaves in its
// spool everything it heard up to a second before the kill, as a WAV file.
#include "media/RecordingSpool.h"
#include "samplemedia/SampleSounds.h"
#include "tests/support/ToneMeasure.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace testsupport;

constexpr int kRate = 44100;
constexpr double kToneSeconds = 2.0;

TEST(KilledRecording, TheSpoolHoldsAllButTheLastSecond) {
    const fs::path dir =
        fs::temp_directory_path() / ("killed-recorder-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The driver reads its input about ten times faster than real time: the
    // whole tone is heard within a fraction of a second.
    ASSERT_TRUE(samplemedia::writeToneRaw(dir / "in.raw", 1000, kToneSeconds, kRate, 1, 0.5));
    const fs::path spool = dir / "spool.wav";

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(KILLED_RECORDER, KILLED_RECORDER, dir.c_str(), spool.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    char said[16] = {};
    const ssize_t n = ::read(out[0], said, sizeof said - 1);
    ::close(out[0]);
    // More than a second after the whole tone was heard, even on a busy machine.
    if (n > 0) std::this_thread::sleep_for(2500ms);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(std::string(said), "recording\n");
    ASSERT_TRUE(WIFSIGNALED(status));

    const std::optional<std::size_t> samples = media::mendSpool(spool);
    ASSERT_TRUE(samples) << "no spool at " << spool;
    EXPECT_GE(*samples, std::size_t(kToneSeconds * kRate));
    const auto wav = readWav(spool);
    ASSERT_TRUE(wav) << "the mended spool is no WAV";
    EXPECT_EQ(wav->pcm.rate, kRate);
    EXPECT_EQ(wav->pcm.channels, 1);
    const auto onset = firstSoundFrame(wav->pcm, 0, 0.05);
    ASSERT_TRUE(onset) << "the spool is silent";
    // The tone from its start to its end, not only its first moments.
    const auto window = static_cast<std::size_t>(kRate / 4);
    for (double at = 0; at + 0.3 < kToneSeconds; at += 0.5) {
        SCOPED_TRACE("at " + std::to_string(at) + " s");
        EXPECT_GT(toneLevel(wav->pcm, 1000, *onset + std::size_t(at * kRate), window), 0.4);
    }
    fs::remove_all(dir);
}

} // namespace
