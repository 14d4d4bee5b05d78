#include "cli/Terminal.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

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

Terminal::Terminal(std::string program, bool bar, bool lines)
    : program_(std::move(program)), bar_(bar), lines_(lines) {}

void Terminal::progress(const Progress& p) {
    if (lines_) {
        std::printf("progress %d %d %d\n", p.pagesDone, p.pageCount,
                    int(std::lround(p.fraction * 1000)));
        std::fflush(stdout);
    }
    if (!bar_) return;
    constexpr int kWidth = 30;
    const int filled = int(p.fraction * kWidth);
    std::string line = "\r[" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] " +
                       std::to_string(p.pagesDone) + "/" + std::to_string(p.pageCount) +
                       " ページ " + std::to_string(int(p.fraction * 100)) + "%";
    if (p.secondsLeft >= 0) line += "  残り " + clock(p.secondsLeft);
    line += "\033[K";
    std::fputs(line.c_str(), stderr);
    drawn_ = true;
}

void Terminal::message(const std::string& text) {
    if (drawn_) std::fputs("\r\033[K", stderr);
    drawn_ = false;
    std::fprintf(stderr, "%s: %s\n", program_.c_str(), text.c_str());
}

void Terminal::end() {
    if (drawn_) std::fputs("\n", stderr);
    drawn_ = false;
}

std::optional<int> parseOptions(int argc, char** argv, std::string_view program,
                                std::string_view help, std::string_view outputKind,
                                const std::vector<std::string>& ownFlags, Options& options) {
    auto usageError = [&](const std::string& text) {
        std::fprintf(stderr, "%.*s: %s（--help で使い方を表示します）\n", int(program.size()),
                     program.data(), text.c_str());
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fwrite(help.data(), 1, help.size(), stdout);
            return 0;
        } else if (arg == "--quiet" || arg == "-q") {
            options.quiet = true;
        } else if (arg == "--progress-lines") {
            options.progressLines = true;
        } else if (arg == "--page-seconds" || arg.starts_with("--page-seconds=")) {
            std::string value;
            if (arg.starts_with("--page-seconds=")) {
                value = arg.substr(std::strlen("--page-seconds="));
            } else if (i + 1 < argc) {
                value = argv[++i];
            }
            char* end = nullptr;
            options.pageSeconds = std::strtod(value.c_str(), &end);
            // At least a few frames a page, at most an hour.
            if (value.empty() || *end || !(options.pageSeconds >= 0.1) ||
                options.pageSeconds > 3600)
                return usageError(
                    "--page-seconds には 0.1 以上 3600 以下の秒数を指定してください: " + value);
        } else if (arg == "--") {
            for (++i; i < argc; ++i)
                options.paths.emplace_back(argv[i]);
        } else if (std::find(ownFlags.begin(), ownFlags.end(), arg) != ownFlags.end()) {
            options.flags.emplace_back(arg);
        } else if (arg.starts_with("-") && arg.size() > 1) {
            return usageError("知らないオプションです: " + std::string(arg));
        } else {
            options.paths.emplace_back(arg);
        }
    }
    if (options.paths.size() != 2)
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
    return interrupted;
}

fs::path createTemporaryBeside(const fs::path& output, std::string* error) {
    std::error_code ec;
    if (output.filename().empty() || fs::is_directory(output, ec)) {
        if (error) *error = "出力ファイルの名前がありません: " + output.string();
        return {};
    }
    const fs::path folder = output.parent_path().empty() ? fs::path(".") : output.parent_path();
    if (!fs::is_directory(folder, ec)) {
        if (error) *error = "出力先のフォルダがありません: " + folder.string();
        return {};
    }
    std::string name = (folder / ("." + output.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        if (error) *error = "出力先のフォルダに書き込めません: " + folder.string();
        return {};
    }
    // mkstemp makes it private; the output gets the permissions of any new file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    return name;
}

TemporaryFile::~TemporaryFile() {
    std::error_code ignored;
    if (!file_.empty()) fs::remove(file_, ignored);
}

bool TemporaryFile::moveTo(const fs::path& output, std::string* error) {
    std::error_code ec;
    fs::rename(file_, output, ec);
    if (ec) {
        if (error) *error = ec.message();
        return false;
    }
    file_.clear();
    return true;
}

} // namespace cli
