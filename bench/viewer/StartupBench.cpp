// Start-up of each program of the kit to its first window shown, against two
// baselines measured in the same run: a minimal Qt Widgets program that shows
// one empty window, and one that shows a line of Japanese text in a text box
// with the programs' fonts (an empty window never sets up fonts or lays out
// text, which every window with text pays).
// Each program runs on the offscreen platform in an empty folder, with
// ALBUM_QUIT_AFTER_FIRST_SHOW set: it prints the moment its first window was
// first painted and quits. The time from starting the process to that moment
// is its start-up. A kit folder other than this build's (another tree's build)
// is measured against the same two baselines, so that two trees compare in
// one run.
//
//   startup_bench [rounds] [kit folder]
#include "bench/viewer/BenchSupport.h"
#include "widgets/FirstShow.h"

#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kTimeoutMs = 20000;

std::int64_t monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

struct Program {
    const char* name;
    const char* shortName;
    fs::path file;
    std::vector<double> startMs;
    std::string problem; // why it could not be measured
};

// Milliseconds from the start of the process to its first window painted, or
// a negative value when it never said so.
double startOnce(const Program& program, const fs::path& folder, std::string* problem) {
    const std::string file = program.file.string();
    int output = -1;
    const std::int64_t start = monotonicNs();
    const int pid = bench::startWithOutputPipe(file, {file}, folder, &output);
    if (pid < 0) {
        *problem = "cannot be started";
        return -1;
    }
    std::string said;
    pollfd wait{output, POLLIN, 0};
    bool timedOut = false;
    for (;;) {
        const int left = kTimeoutMs - int((monotonicNs() - start) / 1'000'000);
        if (left <= 0 || poll(&wait, 1, left) <= 0) {
            timedOut = true;
            break;
        }
        char buffer[256];
        const ssize_t n = read(output, buffer, sizeof buffer);
        if (n <= 0) break;
        said.append(buffer, std::size_t(n));
    }
    close(output);
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    long long shownAt = 0;
    const std::size_t at = said.find("first-show ");
    if (at == std::string::npos ||
        std::sscanf(said.c_str() + at, "first-show %lld", &shownAt) != 1) {
        *problem = timedOut
                       ? std::string("did not quit after its first window within 20 s (does it "
                                     "honour ") +
                             widgets::kQuitAfterFirstShow + "?)"
                       : "exited without showing a window";
        return -1;
    }
    return double(shownAt - start) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    const fs::path kit = argc > 2 ? fs::path(argv[2]) : fs::path(ALBUM_KIT_DIR);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv(widgets::kQuitAfterFirstShow, "1", 1);

    std::vector<Program> programs = {
        {"minimal Qt Widgets window", "minimal window", MINIMAL_WINDOW, {}, {}},
        {"window with Japanese text", "text window", TEXT_WINDOW, {}, {}},
        {"album (viewer: its cover)", "album", kit / "tool" / "album", {}, {}},
        {"Folvane (editor)", "Folvane", kit / "Folvane", {}, {}},
    };
    for (Program& program : programs)
        if (!fs::exists(program.file))
            program.problem = "not built (" + program.file.string() + ")";

    for (int round = 0; round < rounds; ++round)
        for (Program& program : programs) {
            if (!program.problem.empty()) continue;
            QTemporaryDir folder; // the editor makes its album folder where it starts
            const double ms = startOnce(program, folder.path().toStdString(), &program.problem);
            if (ms >= 0) program.startMs.push_back(ms);
        }

    std::printf("Start-up to the first window shown, offscreen platform, median of %d runs, %u "
                "cores\n",
                rounds, std::thread::hardware_concurrency());
    for (const Program& program : programs) {
        if (program.problem.empty())
            std::printf("  %-28s %8.1f ms\n", program.name, bench::median(program.startMs));
        else
            std::printf("  %-28s not measured: %s\n", program.name, program.problem.c_str());
    }
    const Program& minimal = programs[0];
    const Program& text = programs[1];
    if (!minimal.problem.empty() || !text.problem.empty()) return 1;
    // The viewer's target is against the empty window; the editor's figures are
    // watched against those recorded in bench/README.md on the same machine.
    for (std::size_t i = 2; i < programs.size(); ++i) {
        const Program& program = programs[i];
        if (!program.problem.empty()) continue;
        const double ms = bench::median(program.startMs);
        const bool viewer = std::strcmp(program.shortName, "album") == 0;
        for (const Program* baseline : {&minimal, &text}) {
            const double ratio = ms / bench::median(baseline->startMs);
            const std::string what =
                std::string(program.shortName) + " start-up / " + baseline->shortName;
            if (viewer && baseline == &minimal)
                std::printf("RATIO %-36s %7.3f  (target <= 1.50) %s\n", what.c_str(), ratio,
                            bench::verdict(ratio, 1.5));
            else
                std::printf("RATIO %-36s %7.3f  (watched)\n", what.c_str(), ratio);
        }
    }
    return 0;
}
