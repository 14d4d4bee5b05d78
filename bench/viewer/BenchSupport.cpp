/*
 * Helpers shared by the viewer benchmarks: they write a test album and wait until its files have
 * settled, time work by wall clock and thread CPU, read the peak memory of this process or of a
 * child, start programs, and decode a JPEG at 1/8 scale. Stopwatch reads both clocks when built,
 * and elapsed() subtracts those readings. Spans collects many spans, and median() reduces each
 * field separately. writeAlbum only writes the album file and the empty media folder, so the
 * photos must be stored under the returned names before waitUntilSettled is called.
 */
#include "bench/viewer/BenchSupport.h"

#include "core/AlbumFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <jpeglib.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace bench {
namespace {

// Status-change time in nanoseconds since the epoch, or 0 when stat fails, so that file adds
// nothing to the maximum.
std::int64_t changedNs(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return 0;
    return std::int64_t(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
}

} // namespace

std::vector<std::string> writeAlbum(const std::filesystem::path& dir, int pages,
                                    bool withPictures) {
    std::string bytes;
    std::vector<std::string> names;
    for (int p = 1; p <= pages; ++p) {
        core::PageRecord row;
        // Every page names the same source path; only the stored name returned for each page
        // differs.
        if (withPictures) row.image = "/home/user/写真/photo.jpg";
        row.text = "写真 " + std::to_string(p) + "\r\n撮影の日の記録";
        row.lineCount = core::countLines(row.text);
        core::PageBlock block = core::writePage(p, row);
        if (!block.ok()) throw std::runtime_error(block.error);
        bytes += block.bytes;
        names.push_back(core::storedMediaName(p, "photo.jpg"));
    }
    // The file is written once, after every page is encoded, so a page that fails throws before
    // anything is on disk.
    std::ofstream(dir / core::kAlbumFileName, std::ios::binary) << bytes;
    std::filesystem::create_directories(dir / core::kMediaFolderName);
    return names;
}

void waitUntilSettled(const std::filesystem::path& folder) {
    std::int64_t youngest = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        youngest = std::max(youngest, changedNs(entry.path()));
    // The change times are realtime-clock values, so they become a system_clock point. For
    // example, the youngest change at 100.0 s wakes the caller at 102.3 s, and an empty folder
    // gives epoch plus 2.3 s, which returns at once.
    const auto settledAt = std::chrono::system_clock::time_point(
                               std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                   std::chrono::nanoseconds(youngest))) +
                           std::chrono::milliseconds(2300);
    std::this_thread::sleep_until(settledAt);
}

namespace {
// CPU time of the calling thread only, so a Stopwatch must be built and read on the same thread.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
} // namespace

Stopwatch::Stopwatch() : wall_(std::chrono::steady_clock::now()), cpu_(threadCpuMs()) {}

Span Stopwatch::elapsed() const {
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_).count();
    return {wall, threadCpuMs() - cpu_};
}

Span Spans::median() const {
    return {bench::median(wall), bench::median(cpu)};
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // For example, {3,1,2} gives 2, and {4,1,3,2} gives (2+3)/2 = 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double peakResidentMB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

int startWithOutputPipe(const std::string& file, std::vector<std::string> args,
                        const std::filesystem::path& folder, int* output) {
    std::vector<char*> argv;
    // args is taken by value, so data() yields mutable pointers that stay valid through the spawn.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The parent closes the write end after spawning, so the reader sees end of file once the
    // child exits.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, file.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return -1;
    }
    *output = out[0];
    return pid;
}

ChildRun runChild(const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execv does not search PATH, so args[0] must be a path. Exit status 127 on failure makes
        // the wait below throw.
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + args[0] + " " + args.back());
    ChildRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // User plus system time of all the child's threads: 1 s 600000 µs plus 0 s 500000 µs gives 2.1
    // s. ru_maxrss is in kB on Linux.
    run.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peakMB = double(usage.ru_maxrss) / 1024;
    return run;
}

const char* verdict(double ratio, double target) {
    // A ratio equal to its target counts as met.
    return ratio <= target ? "ok" : "NOT MET";
}

void decodeJpegEighth(const std::filesystem::path& file) {
    FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) throw std::runtime_error("cannot read " + file.string());
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, in);
    jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    // Output dimensions are rounded up, so 6000x4000 decodes to 750x500.
    info.scale_denom = 8;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // Three bytes per RGB pixel; the pixels are decoded and then discarded.
    std::vector<JSAMPLE> pixels(std::size_t(info.output_width) * info.output_height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + std::size_t(info.output_scanline) * info.output_width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(in);
}

} // namespace bench
