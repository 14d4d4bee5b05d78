// An editor killed at any moment of a session gives its pages back: restarted,
// restored and built, it writes the album the same session writes when it is
// stopped after its last completed draft write. The moments come from a seed
// printed at the start (FOLVANE_SESSION_SEED replays one).
#include "core/AlbumLayout.h"
#include "tests/support/Files.h"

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

} // namespace
