// Album build of a 100-page album (a 5 MB photo, a 1 MB sound and a small tune
// a page) against cp of the same files into an empty folder, in the same run.
//
//   album_build_bench [work folder] [rounds]
//
// The work folder (default: a new folder in the temporary directory) needs
// about 1.3 GB free; it is removed at the end.
#include "albumbuild/AlbumBuild.h"

#include "core/AlbumFile.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kPages = 100;
constexpr std::size_t kPhotoBytes = 5 * 1024 * 1024;
constexpr std::size_t kSoundBytes = 1024 * 1024;
constexpr std::size_t kTuneBytes = 4 * 1024;
constexpr int kDefaultRounds = 9;

// Incompressible bytes behind a real header, so no layer can cheat on them.
void writeMedia(const fs::path& file, std::string_view header, std::size_t size,
                std::uint64_t seed) {
    std::string bytes(size, '\0');
    bytes.replace(0, header.size(), header);
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (std::size_t i = header.size(); i + 8 <= size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::copy_n(reinterpret_cast<const char*>(&x), 8, bytes.begin() + static_cast<long>(i));
    }
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
}

struct Timing {
    double wall = 0; // seconds
    double cpu = 0;  // user and system seconds of the process doing the copy
};

double cpuSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs one copy; `who` says whose processor time it spends (this process or a child).
Timing timeOf(const std::function<bool()>& run, int who) {
    ::sync(); // every run starts with no dirty pages from the one before
    const double cpuBefore = cpuSeconds(who);
    const auto began = std::chrono::steady_clock::now();
    if (!run()) {
        std::fprintf(stderr, "a run failed\n");
        std::exit(1);
    }
    Timing t;
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    t.cpu = cpuSeconds(who) - cpuBefore;
    return t;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    fs::path work;
    if (argc > 1 && *argv[1]) {
        work = fs::path(argv[1]) / "album-build-bench";
    } else {
        std::string pattern = (fs::temp_directory_path() / "album-build-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return 1;
        work = pattern;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultRounds;
    const fs::path media = work / "media";
    fs::create_directories(media);

    albumbuild::BuildRequest request{};
    request.pageCount = kPages;
    for (int p = 1; p <= kPages; ++p) {
        const std::string n = std::to_string(p);
        core::PageRecord& row = request.table[p];
        row.image = (media / ("photo" + n + ".jpg")).string();
        row.music = (media / ("tune" + n + ".mid")).string();
        row.sound = (media / ("voice" + n + ".wav")).string();
        row.text = "ページ " + n + "\r\n海と空";
        row.lineCount = core::countLines(row.text);
        writeMedia(row.image, "\xFF\xD8\xFF\xE0\x00\x10JFIF", kPhotoBytes, 3 * p);
        writeMedia(row.music, "MThd\x00\x00\x00\x06", kTuneBytes, 3 * p + 1);
        writeMedia(row.sound, "RIFF\x00\x00\x10\x00WAVEfmt ", kSoundBytes, 3 * p + 2);
    }
    // The viewer the build copies: this program stands in for it, and cp copies it too.
    const fs::path viewer = media / "album";
    fs::copy_file("/proc/self/exe", viewer);
    fs::permissions(viewer, fs::perms(0755));
    request.viewerProgram = viewer;

    const fs::path copyTarget = work / "cp";
    const std::string cpCommand = "cp '" + media.string() + "'/* '" + copyTarget.string() + "'/";
    auto runCp = [&] {
        fs::create_directory(copyTarget);
        return std::system(cpCommand.c_str()) == 0;
    };
    std::chrono::steady_clock::time_point albumFileBegan;
    std::vector<double> albumFileTimes;
    auto runBuild = [&] {
        request.startDir = work / "start";
        fs::create_directory(request.startDir);
        const fs::path albumFile = albumbuild::albumFile(request.startDir);
        albumbuild::BuildResult result = albumbuild::runBuild(request, [&](const fs::path& file) {
            if (file == albumFile) albumFileBegan = std::chrono::steady_clock::now();
        });
        albumFileTimes.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - albumFileBegan)
                .count());
        if (!result.ok) std::fprintf(stderr, "%s\n", result.message.c_str());
        return result.ok;
    };

    // Each round runs both, one right after the other, so a pair shares the
    // machine's load; the ratio of a round is the figure, its median the result.
    std::vector<double> cpWall, buildWall, wallRatios, cpuRatios;
    for (int r = 0; r < rounds; ++r) {
        Timing cp, build;
        // Alternate which goes first, so neither always meets the other's writeback.
        if (r % 2 == 0) cp = timeOf(runCp, RUSAGE_CHILDREN);
        build = timeOf(runBuild, RUSAGE_SELF);
        if (r % 2 == 1) cp = timeOf(runCp, RUSAGE_CHILDREN);
        std::printf("round %d: cp %.3f s (cpu %.3f s), build %.3f s (cpu %.3f s)\n", r + 1, cp.wall,
                    cp.cpu, build.wall, build.cpu);
        cpWall.push_back(cp.wall);
        buildWall.push_back(build.wall);
        wallRatios.push_back(build.wall / cp.wall);
        cpuRatios.push_back(build.cpu / cp.cpu);
        fs::remove_all(copyTarget);
        fs::remove_all(work / "start");
    }
    fs::remove_all(work);

    const double megabytes =
        kPages * double(kPhotoBytes + kSoundBytes + kTuneBytes) / (1024 * 1024);
    std::printf("album build, %d pages, %.0f MB, %d rounds, medians:\n", kPages, megabytes, rounds);
    std::printf("  cp of the same files   %7.3f s\n", median(cpWall));
    std::printf("  album build            %7.3f s\n", median(buildWall));
    std::printf("  of which data.pgb      %7.3f s (written, synced, renamed)\n",
                median(albumFileTimes));
    std::printf("  processor time ratio   %7.3f\n", median(cpuRatios));
    std::printf("  ratio build / cp       %7.3f   (target <= 1.15)\n", median(wallRatios));
    return 0;
}
