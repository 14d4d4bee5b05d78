/*
 * Reports export progress as a redrawn bar on the error stream, as progress lines on standard
 * output, or both. Messages share the error stream with the bar, and drawn_ records whether a bar
 * line is open so a message or end can clear or close it first. The interrupt flag is set by
 * signal handlers and also by a failed flush of the progress lines.
 */
#include "cli/Terminal.h"

#include "core/ExportProgram.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cli {
namespace {

std::atomic<bool> interrupted{false};

void onSignal(int) {
    interrupted = true;
}

} // namespace

std::string clock(double seconds) {
    // Rounded to whole seconds first, e.g. 125.6 becomes 126 and prints "2:06".
    const long s = std::lround(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

std::string megabytes(std::uintmax_t bytes) {
    char text[32];
    // Mebibytes, e.g. 1572864 bytes prints "1.5 MB".
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / (1 << 20));
    return text;
}

Terminal::Terminal(std::string program, bool bar, bool lines)
    : program_(std::move(program)), bar_(bar), lines_(lines) {}

void Terminal::progress(const core::Progress& p) {
    if (lines_) {
        std::fputs(core::progressLine(p).c_str(), stdout);
        // Nobody reads the lines any more (the viewer went away): a cancel.
        if (std::fflush(stdout) != 0) interrupted = true;
    }
    if (!bar_) return;
    constexpr int kWidth = 30;
    // The bar's share of kWidth: steps out of kProgressSteps, truncated, so it is full only at the
    // last step.
    const int filled = p.steps * kWidth / core::kProgressSteps;
    std::string line = "\r[" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] " +
                       std::to_string(p.pagesDone) + "/" + std::to_string(p.pageCount) +
                       " ページ " + std::to_string(p.steps * 100 / core::kProgressSteps) + "%";
    if (p.secondsLeft >= 0) line += "  残り " + clock(p.secondsLeft);
    // Erases whatever a longer earlier line left to the right, since the leading \r redraws over
    // the same line.
    line += "\033[K";
    std::fputs(line.c_str(), stderr);
    drawn_ = true;
}

void Terminal::message(const std::string& text) {
    // An open bar is erased first so the message gets a line of its own; the next progress call
    // starts a fresh bar below it.
    if (drawn_) std::fputs("\r\033[K", stderr);
    drawn_ = false;
    std::fprintf(stderr, "%s\n", core::messageLine(program_, text).c_str());
}

void Terminal::end() {
    // Moves past the bar so later output does not overwrite it; nothing is written when no bar is
    // open.
    if (drawn_) std::fputs("\n", stderr);
    drawn_ = false;
}

const std::atomic<bool>& interruptFlag() {
    // Each call installs the handlers again and returns the same flag. The handlers only store
    // into the atomic flag.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaction(s, &action, nullptr);
    // A closed output pipe is told by the failed write instead.
    std::signal(SIGPIPE, SIG_IGN);
    return interrupted;
}

} // namespace cli
