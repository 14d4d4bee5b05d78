#include "BenchSupport.h"

#include "AlbumFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <jpeglib.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace bench {
namespace {

std::uint32_t next(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// A smooth wave table: the sum of a few sines of random phase over n samples.
std::vector<float> waves(int n, std::uint32_t& state, std::initializer_list<double> periods) {
    std::vector<float> table(std::size_t(n), 0.f);
    for (double period : periods) {
        const double phase = (next(state) % 6283) / 1000.0;
        for (int i = 0; i < n; ++i)
            table[std::size_t(i)] += float(std::sin(i * 6.2831853 / period + phase));
    }
    return table;
}

std::int64_t changedNs(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return 0;
    return std::int64_t(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
}

} // namespace

std::uintmax_t writeCameraPhoto(const std::filesystem::path& file, QSize size, std::uint32_t seed) {
    const int w = size.width(), h = size.height();
    std::uint32_t state = seed * 2654435761u + 1;
    // Shapes a few hundredths of the frame across, and texture a few pixels across.
    const std::vector<float> shapeX = waves(w, state, {w / 3.1, w / 7.3, w / 17.0});
    const std::vector<float> shapeY = waves(h, state, {h / 2.7, h / 6.1, h / 13.0});
    const std::vector<float> fineX = waves(w, state, {5.3, 9.7, 23.0});
    const std::vector<float> fineY = waves(h, state, {4.1, 11.3, 29.0});

    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) throw std::runtime_error("cannot write " + file.string());
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(std::size_t(w) * 3);
    JSAMPROW rows[1] = {row.data()};
    for (int y = 0; y < h; ++y) {
        const float sky = float(y) / float(h); // light above, darker below
        for (int x = 0; x < w; ++x) {
            const float shape = shapeX[std::size_t(x)] * shapeY[std::size_t(y)];
            // Texture where the shapes are dark, as foliage or fabric would be.
            const float texture = shape < 0 ? fineX[std::size_t(x)] * fineY[std::size_t(y)] : 0.f;
            const float base = 170.f - 90.f * sky + 28.f * shape + 14.f * texture;
            const std::uint32_t r = next(state);
            const float noise = float(int(r & 15) + int((r >> 4) & 15) - 15) * 0.6f;
            const float channel[3] = {base + 18.f * float(x) / float(w) + noise,
                                      base - 6.f * shape + noise * 0.8f,
                                      base + 40.f * (1.f - sky) - 20.f * float(x) / float(w) +
                                          float(int((r >> 8) & 15) - 7)};
            for (int c = 0; c < 3; ++c)
                row[std::size_t(x) * 3 + std::size_t(c)] =
                    JSAMPLE(std::clamp(int(channel[c]), 0, 255));
        }
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(out);
    return std::filesystem::file_size(file);
}

std::vector<std::string> writeAlbum(const std::filesystem::path& dir, int pages,
                                    bool withPictures) {
    std::string bytes;
    std::vector<std::string> names;
    for (int p = 1; p <= pages; ++p) {
        core::PageRecord row;
        if (withPictures) row.image = "/home/user/写真/photo.jpg";
        row.text = "写真 " + std::to_string(p) + "\r\n撮影の日の記録";
        row.lineCount = core::countLines(row.text);
        core::PageBlock block = core::pageBlock(p, row);
        if (!block.ok()) throw std::runtime_error(block.error);
        bytes += block.bytes;
        names.push_back(core::storedMediaName(p, "photo.jpg"));
    }
    std::ofstream(dir / core::kAlbumFileName, std::ios::binary) << bytes;
    std::filesystem::create_directories(dir / core::kMediaFolderName);
    return names;
}

void waitUntilSettled(const std::filesystem::path& folder) {
    std::int64_t youngest = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        youngest = std::max(youngest, changedNs(entry.path()));
    const auto settledAt = std::chrono::system_clock::time_point(
                               std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                   std::chrono::nanoseconds(youngest))) +
                           std::chrono::milliseconds(2300);
    std::this_thread::sleep_until(settledAt);
}

namespace {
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
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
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

const char* verdict(double ratio, double target) {
    return ratio <= target ? "ok" : "NOT MET";
}

} // namespace bench
