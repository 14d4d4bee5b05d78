// An editor killed at any moment of a session gives its pages back: restarted,
// restored and built, it writes the album the same session writes when it is
// stopped after its last completed draft write. The moments come from a seed
// printed at the start (FOLVANE_SESSION_SEED replays one).
#include "core/AlbumLayout.h"
#include "samplemedia/SampleSounds.h"
#include "tests/support/Files.h"
#include "tests/support/ToneMeasure.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::namesIn;
using testsupport::readFile;
using testsupport::writeFile;

constexpr int kRounds = 3;
constexpr int kLatestKillMs = 600;

struct Album {
    std::string dataPgb; // empty when none was written
    std::map<std::string, std::string> sozai;
    bool operator==(const Album&) const = default;
};

// A start folder with the kit's viewer and the media the session picks from.
fs::path startFolder(const fs::path& root, const std::string& name) {
    const fs::path dir = root / name;
    fs::create_directories(dir / "tool");
    writeFile(dir / "tool" / "album", "#!/bin/sh\n");
    for (const char* file : {"a.jpg", "b.jpeg", "x.mid", "y.mid", "c.wav"})
        writeFile(dir / file, std::string("bytes of ") + file);
    return dir;
}

Album albumIn(const fs::path& dir) {
    Album album;
    const fs::path folder = dir / fs::u8path(core::kAlbumFolderName);
    album.dataPgb = readFile(folder / core::kAlbumFileName);
    for (const std::string& name : namesIn(folder / core::kMediaFolderName))
        album.sozai[name] = readFile(folder / core::kMediaFolderName / name);
    return album;
}

// Runs the session program in dir; killed after killAfterMs when given.
// Returns what it printed.
std::string drive(const fs::path& dir, const std::vector<std::string>& args, int killAfterMs = -1) {
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(FOLVANE_SESSION)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(FOLVANE_SESSION, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    if (killAfterMs >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
        ::kill(child, SIGKILL);
    }
    std::string printed;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return printed;
}

int lastStep(const std::string& printed) {
    int last = 0;
    for (std::size_t at = printed.find("step "); at != std::string::npos;
         at = printed.find("step ", at + 1))
        last = std::atoi(printed.c_str() + at + 5);
    return last;
}

TEST(KilledSession, ARestoredSessionBuildsWhatTheSessionHadWrittenLast) {
    const char* given = std::getenv("FOLVANE_SESSION_SEED");
    const unsigned seed =
        given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    std::printf("session seed %u (FOLVANE_SESSION_SEED replays it)\n", seed);
    std::mt19937 moments(seed);
    const fs::path root = fs::temp_directory_path() / ("folvane-killed-" + std::to_string(seed));
    fs::remove_all(root);

    for (int round = 0; round < kRounds; ++round) {
        const unsigned sessionSeed = seed + static_cast<unsigned>(round);
        const int killAt = static_cast<int>(moments() % kLatestKillMs);
        SCOPED_TRACE("session " + std::to_string(sessionSeed) + " killed after " +
                     std::to_string(killAt) + " ms");
        const fs::path killed = startFolder(root, "killed" + std::to_string(round));
        const int k = lastStep(drive(killed, {"run", std::to_string(sessionSeed)}, killAt));
        const std::string restored = drive(killed, {"restore"});
        const Album got = albumIn(killed);

        // The draft in place is that of step k, or of step k+1 when the kill
        // came between its write and the line that tells of it.
        bool matched = false;
        for (int candidate : {k, k + 1}) {
            const fs::path reference = startFolder(root, "reference" + std::to_string(round) + "-" +
                                                             std::to_string(candidate));
            drive(reference, {"reference", std::to_string(sessionSeed), std::to_string(candidate)});
            if (albumIn(reference) == got) {
                matched = true;
                break;
            }
        }
        EXPECT_TRUE(matched) << "last step " << k << "; restore printed: " << restored;
    }
    fs::remove_all(root);
}

// The editor killed in the middle of a recording on the real backend: restarted
// and restored, the recording goes to the file chosen for it, all of what was
// heard more than a second before the kill, and the album built takes it.
TEST(KilledSession, ARecordingKilledMidwayComesBackToItsFile) {
    constexpr int kRate = 44100;
    constexpr double kToneSeconds = 2.0;
    const fs::path root =
        fs::temp_directory_path() / ("folvane-killed-recording-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path dir = startFolder(root, "start");
    // Read about ten times faster than real time: heard within a fraction of a second.
    ASSERT_TRUE(samplemedia::writeToneRaw(dir / "in.raw", 1000, kToneSeconds, kRate, 1, 0.5));
    const fs::path target = dir / "声.wav";

    // Killed long enough after the start that the whole tone was heard over a second before.
    const std::string recorded = drive(dir, {"record", target.string()}, 4000);
    ASSERT_NE(recorded.find("recording"), std::string::npos) << recorded;
    ASSERT_FALSE(fs::exists(target)); // nothing at the chosen file before the restore
    const std::string restored = drive(dir, {"restore"});
    EXPECT_NE(restored.find("built"), std::string::npos) << restored;

    const auto wav = testsupport::readWav(target);
    ASSERT_TRUE(wav) << "no WAV at " << target;
    const auto onset = testsupport::firstSoundFrame(wav->pcm, 0, 0.05);
    ASSERT_TRUE(onset) << "the recording is silent";
    for (double at = 0; at + 0.3 < kToneSeconds; at += 0.5) {
        SCOPED_TRACE("at " + std::to_string(at) + " s");
        EXPECT_GT(
            testsupport::toneLevel(wav->pcm, 1000, *onset + std::size_t(at * kRate), kRate / 4),
            0.4);
    }
    const Album album = albumIn(dir);
    ASSERT_EQ(album.sozai.count("1.wav"), 1u);
    EXPECT_EQ(album.sozai.at("1.wav"), readFile(target));
    fs::remove_all(root);
}

} // namespace
