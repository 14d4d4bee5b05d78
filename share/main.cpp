// album-share: an album shown on the phones in the room, from a code on the screen.
#include "cli/Terminal.h"
#include "core/ExportProgram.h"
#include "core/PageModel.h"
#include "exportfloor/CommandLine.h"
#include "share/Addresses.h"
#include "share/PageCache.h"
#include "share/QrCode.h"
#include "share/Server.h"
#include "share/ShareWindow.h"
#include "widgets/Fonts.h"

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

namespace {

constexpr const char* kProgram = "album-share";
constexpr const char* kTerminal = "--terminal";
constexpr const char* kAddress = "--address";
constexpr const char* kPort = "--port";
constexpr auto kIdleEnd = std::chrono::minutes(30);

const char* const kHelp =
    "使い方: album-share [--terminal] [--address アドレス] [--port 番号]\n"
    "       [--page-seconds 秒] [--soundfont ファイル] [--quiet] アルバムのフォルダ\n"
    "アルバムを、同じ Wi-Fi につながったスマートフォンで見られるようにします。画面の\n"
    "QR コードをスマートフォンのカメラで読み取ると、album-web と同じウェブページが開き\n"
    "ます。ページは一度書き出すとキャッシュに残り、アルバムが変わるまで使い回します。\n"
    "アドレスは共有のたびに新しく作られ、家庭のネットワークの中からしか開けません。\n"
    "30 分のあいだだれも開かなければ、共有は自動で終わります。\n"
    "  --terminal         ウィンドウを開かず、アドレスと QR コードを端末に表示します。\n"
    "                     Ctrl+C で共有をやめます。\n"
    "  --address アドレス   待ち受けるアドレス（既定はこのコンピューターの家庭のネット\n"
    "                     ワークのアドレス）。ループバック（127.0.0.1）も指定できます。\n"
    "  --port 番号        待ち受けるポート（既定は空いているポート）。\n"
    "  --page-seconds 秒  自動でめくるときの 1 ページの最短の長さ（既定 6 秒）。\n"
    "  --soundfont ファイル  曲に使う General MIDI の SoundFont（既定はビューアと同じ）。\n"
    "  --quiet            進み具合を表示しません。\n"
    "  --help             この説明を表示します。\n"
    "\n"
    "Usage: album-share [--terminal] [--address ADDRESS] [--port PORT]\n"
    "       [--page-seconds S] [--soundfont FILE] [--quiet] ALBUM_FOLDER\n"
    "Shows an album on the phones on the same Wi-Fi: reading the QR code on the screen\n"
    "with a phone's camera opens the same web page album-web writes. The page is kept\n"
    "in the cache once written and used again until the album changes. The address is\n"
    "made anew for every share and opens only from the home network. Sharing ends by\n"
    "itself after 30 minutes in which nobody opened it.\n"
    "  --terminal         no window: the address and the QR code in the terminal;\n"
    "                     Ctrl+C ends the sharing.\n"
    "  --address ADDRESS  where to listen (this computer's home network address by\n"
    "                     default); a loopback address such as 127.0.0.1 is allowed.\n"
    "  --port PORT        the port to listen on (any free one by default).\n"
    "  --page-seconds S   shortest time a page is shown when turning by itself (6 s).\n"
    "  --soundfont FILE   the General MIDI SoundFont for the tunes (the viewer's by default).\n"
    "  --quiet            no progress bar.\n"
    "  --help             this text.\n";

int usageError(const std::string& text) {
    return cli::usageError(kProgram, text);
}

int shareInTerminal(char** argv, const cli::Options& options, share::ShareSettings settings) {
    exportfloor::CommandLine command(argv, kProgram, options);
    cli::Terminal& terminal = command.terminal();
    web::ExportRequest request;
    request.album = settings.album;
    request.pageSeconds = settings.pageSeconds;
    request.soundFont = settings.soundFont;
    request.cancel = settings.interrupt;
    request.warn = [&](const std::string& text) { terminal.message(text); };
    request.progress = [&](const core::Progress& p) { terminal.progress(p); };
    const share::PreparedPage prepared = share::preparePage(request, settings.cache);
    if (const int status = command.finish(prepared)) return status;

    const std::vector<QHostAddress> addresses =
        settings.address ? std::vector<QHostAddress>{*settings.address} : share::lanAddresses();
    if (addresses.empty()) {
        terminal.message("このコンピューターは家庭のネットワーク（Wi-Fi や LAN）につながって"
                         "いないため、スマートフォンに見せられません。");
        return 1;
    }
    share::ServerSettings server;
    server.address = addresses.front();
    server.port = settings.port;
    server.page = prepared.file;
    server.policy = prepared.policy;
    server.token = share::newToken();
    std::string error;
    const std::unique_ptr<share::Server> running = share::Server::start(server, &error);
    if (!running) {
        terminal.message(error);
        return 1;
    }
    const std::string url = running->url();
    std::printf("%s\n\n%s\n", url.c_str(),
                share::qrHalfBlocks(share::qrModules(url), isatty(STDOUT_FILENO)).c_str());
    std::fflush(stdout);
    if (addresses.size() > 1)
        terminal.message("ほかのアドレスで共有するには --address で指定してください: " +
                         addresses[1].toString().toStdString());
    if (!options.quiet) terminal.message("Ctrl+C で共有をやめます。");

    int phones = 0;
    while (!settings.interrupt->load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (const int now = running->phones(); now != phones && !options.quiet)
            terminal.message(std::to_string(phones = now) + " 台のスマートフォンで開かれました");
        if (running->idleFor(settings.idleEnd)) {
            terminal.message("30 分のあいだ、どのスマートフォンからも開かれなかったので、"
                             "共有を終えました。");
            break;
        }
    }
    return 0;
}

int shareInWindow(int argc, char** argv, share::ShareSettings settings) {
    QApplication app(argc, argv);
    widgets::registerFontSubstitutions();
    share::ShareWindow window(std::move(settings));
    window.show();
    QTimer::singleShot(0, &window, [&window] { window.begin(); });
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    cli::Options options;
    options.pageSeconds = core::kDefaultPageSeconds;
    options.valued = {kAddress, kPort};
    if (const auto status =
            cli::parseOptions(argc, argv, kProgram, kHelp, "", {kTerminal}, options))
        return *status;

    share::ShareSettings settings;
    settings.album = options.paths[0];
    settings.pageSeconds = options.pageSeconds;
    settings.soundFont = options.soundFont;
    settings.idleEnd = kIdleEnd;
    if (options.values.count(kAddress)) {
        const QHostAddress address(QString::fromStdString(options.values[kAddress]));
        const share::AddressKind kind = share::classify(address);
        if (address.isNull() ||
            (kind != share::AddressKind::privateLan && kind != share::AddressKind::loopback))
            return usageError("--address には家庭のネットワークのアドレスかループバックの"
                              "アドレスを指定してください: " +
                              options.values[kAddress]);
        settings.address = address;
    }
    if (options.values.count(kPort)) {
        const std::string& given = options.values[kPort];
        char* end = nullptr;
        const long port = std::strtol(given.c_str(), &end, 10);
        if (*end || port < 1 || port > 65535)
            return usageError("--port には 1 から 65535 までの番号を指定してください: " + given);
        settings.port = static_cast<unsigned>(port);
    }
    settings.interrupt = &cli::interruptFlag();
    av_log_set_level(AV_LOG_ERROR); // one line per problem, no library chatter
    settings.cache = share::cacheFolder();
    if (options.given(kTerminal)) return shareInTerminal(argv, options, std::move(settings));
    return shareInWindow(argc, argv, std::move(settings));
}
