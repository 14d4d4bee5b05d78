// album-video: an album folder played into an MP4, as the viewer shows it.
#include "core/ExportProgram.h"
#include "video/Export.h"
#include "widgets/Fonts.h"

#include <QApplication>
#include <atomic>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

namespace {

std::atomic<bool> interrupted{false};

void onSignal(int) {
    interrupted = true;
}

const char* const kHelp =
    "使い方: album-video [--page-seconds 秒] [--soundfont ファイル] [--quiet] アルバムのフォルダ "
    "出力.mp4\n"
    "アルバムのフォルダ（data.pgb と sozai のあるフォルダ）を、ビューアが見せる\n"
    "とおりにページを順に再生した MP4 動画（H.264 と AAC）に書き出します。\n"
    "  --page-seconds 秒  1 ページの最短の長さ（既定 6 秒）。WAV のあるページは\n"
    "                     その長さと 1 秒を足した長さ以上になります。\n"
    "  --soundfont ファイル  曲に使う General MIDI の SoundFont（既定はビューアと同じ）。\n"
    "  --quiet            進み具合を表示しません。\n"
    "  --progress-lines   進み具合を 1 行ずつ標準出力に書きます（アルバムビューアが使います）。\n"
    "  --help             この説明を表示します。\n"
    "\n"
    "Usage: album-video [--page-seconds S] [--soundfont FILE] [--quiet] ALBUM_FOLDER OUTPUT.mp4\n"
    "Plays an album folder (holding data.pgb and sozai) page after page into an\n"
    "MP4 video (H.264 and AAC), as the album viewer shows and sounds it.\n"
    "  --page-seconds S   shortest time a page is shown (6 by default); a page\n"
    "                     with a WAV sound lasts at least that sound plus 1 s.\n"
    "  --soundfont FILE   the General MIDI SoundFont for the tunes (the viewer's by default).\n"
    "  --quiet            no progress bar.\n"
    "  --progress-lines   progress as lines on standard output (for the album viewer).\n"
    "  --help             this text.\n";

void usageError(const std::string& text) {
    std::fprintf(
        stderr, "%s\n",
        core::messageLine(core::kVideoExporterName, text + "（--help で使い方を表示します）")
            .c_str());
}

std::string clock(double seconds) {
    const long s = std::lround(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

struct Terminal {
    bool bar = false;   // the progress bar on the error stream
    bool lines = false; // progress lines on the output stream, for the viewer
    bool drawn = false;

    void progress(const video::Progress& p) {
        if (lines) {
            std::fputs(core::progressLine({p.pagesDone, p.pageCount,
                                           int(std::lround(p.fraction * core::kProgressSteps))})
                           .c_str(),
                       stdout);
            // Nobody reads the lines any more (the viewer went away): a cancel.
            if (std::fflush(stdout) != 0) interrupted = true;
        }
        if (!bar) return;
        constexpr int kWidth = 30;
        const int filled = int(p.fraction * kWidth);
        std::string line = "\r[" + std::string(filled, '#') + std::string(kWidth - filled, '.') +
                           "] " + std::to_string(p.pagesDone) + "/" + std::to_string(p.pageCount) +
                           " ページ " + std::to_string(int(p.fraction * 100)) + "%";
        if (p.secondsLeft >= 0) line += "  残り " + clock(p.secondsLeft);
        line += "\033[K";
        std::fputs(line.c_str(), stderr);
        drawn = true;
    }
    void message(const std::string& text) {
        if (drawn) std::fputs("\r\033[K", stderr);
        drawn = false;
        std::fprintf(stderr, "%s\n", core::messageLine(core::kVideoExporterName, text).c_str());
    }
    void end() {
        if (drawn) std::fputs("\n", stderr);
        drawn = false;
    }
};

} // namespace

int main(int argc, char** argv) {
    double pageSeconds = core::kDefaultPageSeconds;
    bool quiet = false, progressLines = false;
    std::optional<std::filesystem::path> soundFont;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (arg == "--quiet" || arg == "-q") {
            quiet = true;
        } else if (arg == core::kProgressLinesOption) { // for the viewer's progress dialog
            progressLines = true;
        } else if (arg == "--soundfont" || arg.starts_with("--soundfont=")) {
            std::string value;
            if (arg.starts_with("--soundfont="))
                value = arg.substr(std::strlen("--soundfont="));
            else if (i + 1 < argc)
                value = argv[++i];
            std::error_code ec;
            if (value.empty() || !std::filesystem::is_regular_file(value, ec)) {
                usageError("--soundfont には SoundFont のファイルを指定してください: " + value);
                return 2;
            }
            soundFont = value;
        } else if (arg == "--page-seconds" || arg.starts_with("--page-seconds=")) {
            std::string value;
            if (arg.starts_with("--page-seconds=")) {
                value = arg.substr(std::strlen("--page-seconds="));
            } else if (i + 1 < argc) {
                value = argv[++i];
            }
            char* end = nullptr;
            pageSeconds = std::strtod(value.c_str(), &end);
            // At least a few frames a page, at most an hour.
            if (value.empty() || *end || !(pageSeconds >= 0.1) || pageSeconds > 3600) {
                usageError("--page-seconds には 0.1 以上 3600 以下の秒数を指定してください: " +
                           value);
                return 2;
            }
        } else if (arg == "--") {
            for (++i; i < argc; ++i)
                paths.emplace_back(argv[i]);
        } else if (arg.starts_with("-") && arg.size() > 1) {
            usageError("知らないオプションです: " + std::string(arg));
            return 2;
        } else {
            paths.emplace_back(arg);
        }
    }
    if (paths.size() != 2) {
        usageError("アルバムのフォルダと出力する MP4 ファイルを指定してください");
        return 2;
    }

    // Pages are drawn by widgets, which need a QApplication but no screen.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
        !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The program speaks for itself: one line per problem, no library chatter.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    av_log_set_level(AV_LOG_ERROR);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    widgets::registerFontSubstitutions();

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaction(s, &action, nullptr);
    // A closed output pipe is told by the failed write instead.
    std::signal(SIGPIPE, SIG_IGN);

    Terminal terminal;
    terminal.bar = !quiet && isatty(STDERR_FILENO);
    terminal.lines = progressLines;
    video::ExportRequest request;
    request.album = paths[0];
    request.output = paths[1];
    request.pageSeconds = pageSeconds;
    request.soundFont = soundFont;
    request.cancel = &interrupted;
    request.warn = [&](const std::string& text) { terminal.message(text); };
    request.progress = [&](const video::Progress& p) { terminal.progress(p); };
    const video::ExportResult result = video::exportAlbum(request);
    terminal.end();
    if (!result.ok) {
        terminal.message(result.error);
        return result.cancelled ? 130 : 1;
    }
    return 0;
}
