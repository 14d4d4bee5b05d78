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

// kIdleEnd is the 30 minutes written into the help text and into the terminal's idle message, so
// the three must change together.
constexpr const char* kProgram = "album-share";
constexpr const char* kTerminal = "--terminal";
constexpr const char* kAddress = "--address";
constexpr const char* kPort = "--port";
constexpr auto kIdleEnd = std::chrono::minutes(30);

// Exports the page, serves it on the first address found, prints the URL and a text QR code, then
// polls every 100 ms until an interrupt or the idle end.
int shareInTerminal(char** argv, const cli::Options& options, share::ShareSettings settings) {
    exportfloor::CommandLine command(argv, kProgram, options);
    cli::Terminal& terminal = command.terminal();
    web::ExportRequest request;
    request.album = settings.album;
    request.pageSeconds = settings.pageSeconds;
    request.soundFont = settings.soundFont;
    // The interrupt flag itself is the export's cancel flag, so Ctrl+C during the export stops it.
    request.cancel = settings.interrupt;
    request.warn = [&](const std::string& text) { terminal.message(text); };
    request.progress = [&](const core::Progress& p) { terminal.progress(p); };
    const share::PreparedPage prepared = share::preparePage(request, settings.cache);
    // A nonzero status from command.finish for the prepared page becomes the program's exit
    // status, before any address is looked at.
    if (const int status = command.finish(prepared)) return status;

    const std::vector<QHostAddress> addresses =
        settings.address ? std::vector<QHostAddress>{*settings.address} : share::lanAddresses();
    if (addresses.empty()) {
        terminal.message("このコンピューターは家庭のネットワーク（Wi-Fi や LAN）につながって"
                         "いないため、スマートフォンに見せられません。");
        return 1;
    }
    share::ServerSettings server;
    // Only the first address is served. The second is named in a message so the user can choose it
    // with --address.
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
    // The loop only polls; the server works on its own thread.
    while (!settings.interrupt->load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // A line is printed only when the count changes, and never in quiet mode.
        if (const int now = running->phones(); now != phones && !options.quiet)
            terminal.message(std::to_string(phones = now) + " 台のスマートフォンで開かれました");
        // The idle check ends the loop normally, so an idle end also exits with status 0.
        if (running->idleFor(settings.idleEnd)) {
            terminal.message("30 分のあいだ、どのスマートフォンからも開かれなかったので、"
                             "共有を終えました。");
            break;
        }
    }
    return 0;
}

// The window lives on this stack frame for the whole of exec. begin() is queued with a zero timer,
// so it runs inside the event loop after the window is first shown, and its processEvents calls
// happen within a running loop.
int shareInWindow(int argc, char** argv, share::ShareSettings settings) {
    QApplication app(argc, argv);
    widgets::registerFontSubstitutions();
    share::ShareWindow window(std::move(settings));
    window.show();
    QTimer::singleShot(0, &window, [&window] { window.begin(); });
    return app.exec();
}

// The program's rows, setting what they are given into the settings.
cli::Program program(cli::Options& options, bool& terminal, share::ShareSettings& settings) {
    // A row of this program's own that takes a value tells an empty one as missing.
    auto given = [](const char* name, const std::string& value) -> std::optional<std::string> {
        // A present but empty value is reported as missing, with the option's name in the message.
        if (value.empty()) return std::string(name) + " には値を指定してください";
        return std::nullopt;
    };
    cli::Program p{
        kProgram,
        {"アルバムのフォルダ", "ALBUM_FOLDER"},
        {"アルバムを、同じ Wi-Fi につながったスマートフォンで見られるようにします。画面の\n"
         "QR コードをスマートフォンのカメラで読み取ると、album-web と同じウェブページが開き\n"
         "ます。ページは一度書き出すとキャッシュに残り、アルバムが変わるまで使い回します。\n"
         "アドレスは共有のたびに新しく作られ、家庭のネットワークの中からしか開けません。\n"
         "30 分のあいだだれも開かなければ、共有は自動で終わります。\n",
         "Shows an album on the phones on the same Wi-Fi: reading the QR code on the screen\n"
         "with a phone's camera opens the same web page album-web writes. The page is kept\n"
         "in the cache once written and used again until the album changes. The address is\n"
         "made anew for every share and opens only from the home network. Sharing ends by\n"
         "itself after 30 minutes in which nobody opened it.\n"},
        "",
        {{kTerminal,
          "",
          {},
          {"ウィンドウを開かず、アドレスと QR コードを端末に表示します。\n"
           "Ctrl+C で共有をやめます。",
           "no window: the address and the QR code in the terminal;\n"
           "Ctrl+C ends the sharing."},
          {},
          [&terminal](const std::string&) -> std::optional<std::string> {
              // --terminal takes no value and only sets the flag main reads after parsing.
              terminal = true;
              return std::nullopt;
          }},
         {kAddress,
          "",
          {"アドレス", "ADDRESS"},
          {"待ち受けるアドレス。ループバック（127.0.0.1）も\n指定できます。",
           "where to listen; a loopback address such as\n127.0.0.1 is allowed."},
          {"既定はこのコンピューターの家庭のネットワークのアドレス",
           "this computer's home network address by default"},
          [&settings, given](const std::string& value) -> std::optional<std::string> {
              if (auto missing = given(kAddress, value)) return missing;
              // A string that does not parse gives a null address, which is refused along with any
              // kind other than private LAN or loopback.
              const QHostAddress address(QString::fromStdString(value));
              const share::AddressKind kind = share::classify(address);
              if (address.isNull() ||
                  (kind != share::AddressKind::privateLan && kind != share::AddressKind::loopback))
                  return "--address には家庭のネットワークのアドレスかループバックの"
                         "アドレスを指定してください: " +
                         value;
              settings.address = address;
              return std::nullopt;
          }},
         {kPort,
          "",
          {"番号", "PORT"},
          {"待ち受けるポート。", "the port to listen on."},
          {"既定は空いているポート", "any free one by default"},
          [&settings, given](const std::string& value) -> std::optional<std::string> {
              if (auto missing = given(kPort, value)) return missing;
              char* end = nullptr;
              // Anything after the digits leaves end on a nonzero character, so "80x" is refused.
              // So are 0 and 65536: port 0 for any free port comes only from leaving the option
              // out.
              const long port = std::strtol(value.c_str(), &end, 10);
              if (*end || port < 1 || port > 65535)
                  return "--port には 1 から 65535 までの番号を指定してください: " + value;
              settings.port = static_cast<unsigned>(port);
              return std::nullopt;
          }}}};
    // The shared options are appended after this program's own three.
    for (cli::Option& o : cli::sharedOptions(options, cli::Sound::playedWhenTurningByItself))
        p.options.push_back(std::move(o));
    return p;
}

} // namespace

int main(int argc, char** argv) {
    cli::Options options;
    bool terminal = false;
    share::ShareSettings settings;
    // A status from parseOptions, as after help or a bad option, is returned as the exit status
    // before anything is exported.
    if (const auto status =
            cli::parseOptions(argc, argv, program(options, terminal, settings), options))
        return *status;

    settings.album = options.paths[0];
    settings.pageSeconds = options.pageSeconds;
    settings.soundFont = options.soundFont;
    settings.idleEnd = kIdleEnd;
    // The interrupt flag is always set here, and both the terminal loop and the window's tick read
    // it.
    settings.interrupt = &cli::interruptFlag();
    // Only library errors reach the log.
    av_log_set_level(AV_LOG_ERROR); // one line per problem, no library chatter
    settings.cache = share::cacheFolder();
    // --terminal picks the terminal share, and the window is the default.
    if (terminal) return shareInTerminal(argv, options, std::move(settings));
    return shareInWindow(argc, argv, std::move(settings));
}
