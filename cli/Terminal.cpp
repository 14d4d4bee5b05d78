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
    const long s = std::lround(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

std::string megabytes(std::uintmax_t bytes) {
    char text[32];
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
    const int filled = p.steps * kWidth / core::kProgressSteps;
    std::string line = "\r[" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] " +
                       std::to_string(p.pagesDone) + "/" + std::to_string(p.pageCount) +
                       " ページ " + std::to_string(p.steps * 100 / core::kProgressSteps) + "%";
    if (p.secondsLeft >= 0) line += "  残り " + clock(p.secondsLeft);
    line += "\033[K";
    std::fputs(line.c_str(), stderr);
    drawn_ = true;
}

void Terminal::message(const std::string& text) {
    if (drawn_) std::fputs("\r\033[K", stderr);
    drawn_ = false;
    std::fprintf(stderr, "%s\n", core::messageLine(program_, text).c_str());
}

void Terminal::end() {
    if (drawn_) std::fputs("\n", stderr);
    drawn_ = false;
}

int usageError(std::string_view program, const std::string& text) {
    std::fprintf(stderr, "%s\n",
                 core::messageLine(program, text + "（--help で使い方を表示します）").c_str());
    return 2;
}

std::optional<int> parseOptions(int argc, char** argv, std::string_view program,
                                std::string_view help, std::string_view outputKind,
                                const std::vector<std::string>& ownFlags, Options& options) {
    auto usageError = [&](const std::string& text) { return cli::usageError(program, text); };
    // The value of an option given as "--name value" or "--name=value".
    auto value = [&](int& i, std::string_view arg, std::string_view name) {
        if (arg.size() > name.size()) return std::string(arg.substr(name.size() + 1));
        return i + 1 < argc ? std::string(argv[++i]) : std::string();
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fwrite(help.data(), 1, help.size(), stdout);
            return 0;
        } else if (arg == "--quiet" || arg == "-q") {
            options.quiet = true;
        } else if (arg == core::kProgressLinesOption) {
            options.progressLines = true;
        } else if (arg == "--soundfont" || arg.starts_with("--soundfont=")) {
            const std::string file = value(i, arg, "--soundfont");
            std::error_code ec;
            if (file.empty() || !std::filesystem::is_regular_file(file, ec))
                return usageError("--soundfont には SoundFont のファイルを指定してください: " +
                                  file);
            options.soundFont = file;
        } else if (arg == "--page-seconds" || arg.starts_with("--page-seconds=")) {
            const std::string seconds = value(i, arg, "--page-seconds");
            char* end = nullptr;
            options.pageSeconds = std::strtod(seconds.c_str(), &end);
            // At least a few frames a page, at most an hour.
            if (seconds.empty() || *end || !(options.pageSeconds >= 0.1) ||
                options.pageSeconds > 3600)
                return usageError(
                    "--page-seconds には 0.1 以上 3600 以下の秒数を指定してください: " + seconds);
        } else if (arg == "--") {
            for (++i; i < argc; ++i)
                options.paths.emplace_back(argv[i]);
        } else if (const auto own = std::find_if(
                       options.valued.begin(), options.valued.end(),
                       [&](const std::string& name) {
                           return arg == name || (arg.starts_with(name) && arg[name.size()] == '=');
                       });
                   own != options.valued.end()) {
            const std::string given = value(i, arg, *own);
            if (given.empty()) return usageError(*own + " には値を指定してください");
            options.values[*own] = given;
        } else if (std::find(ownFlags.begin(), ownFlags.end(), arg) != ownFlags.end()) {
            options.flags.emplace_back(arg);
        } else if (arg.starts_with("-") && arg.size() > 1) {
            return usageError("知らないオプションです: " + std::string(arg));
        } else {
            options.paths.emplace_back(arg);
        }
    }
    if (outputKind.empty() && options.paths.size() != 1)
        return usageError("アルバムのフォルダを 1 つ指定してください");
    if (!outputKind.empty() && options.paths.size() != 2)
        return usageError("アルバムのフォルダと出力する " + std::string(outputKind) +
                          "を指定してください");
    return std::nullopt;
}

const std::atomic<bool>& interruptFlag() {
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
