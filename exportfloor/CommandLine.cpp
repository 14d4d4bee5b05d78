/*
 * Prepares a command-line export. It sets up a headless QApplication, fills export requests from
 * the parsed options with terminal output and the interrupt flag, and maps the export's result to
 * an exit status. Members are built in declaration order, so headless() runs before app_ exists.
 */
#include "exportfloor/CommandLine.h"

#include "widgets/Fonts.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <unistd.h>

namespace exportfloor {
namespace {

// Before the QApplication is made: widgets need one, but no screen.
int headless() {
    // Forces the offscreen platform only when no platform is named and neither an X11 nor a
    // Wayland display is set; an explicit QT_QPA_PLATFORM is left as it is.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
        !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The program speaks for itself: one line per problem, no library chatter.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // The 1 becomes argc_, which QApplication holds by reference, so it must live as a member.
    return 1;
}

} // namespace

// Must be called inside a catch block: the bare throw rethrows the exception being handled. An
// unknown exception leaves why empty, and the parenthesised reason is then left out.
std::string escapedFailure(std::string_view cannotWrite, const std::filesystem::path& output) {
    std::string why;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        why = "メモリが足りません";
    } catch (const std::exception& e) {
        why = e.what();
    } catch (...) {
    }
    return std::string(cannotWrite) + ": " + output.string() +
           (why.empty() ? "" : "（" + why + "）");
}

CommandLine::CommandLine(char** argv, const char* program, const cli::Options& options)
    : options_(options), argc_(headless()), app_(argc_, argv),
      terminal_(program, !options.quiet && isatty(STDERR_FILENO), options.progressLines) {
    widgets::registerFontSubstitutions();
}

void CommandLine::fill(ExportRequest& request) {
    request.album = options_.paths[0];
    request.output = options_.paths[1];
    request.cancel = &cli::interruptFlag();
    request.warn = [this](const std::string& text) { terminal_.message(text); };
    request.progress = [this](const core::Progress& p) { terminal_.progress(p); };
}

void CommandLine::fill(TimedExportRequest& request) {
    fill(static_cast<ExportRequest&>(request));
    request.pageSeconds = options_.pageSeconds;
    request.soundFont = options_.soundFont;
}

int CommandLine::finish(const ExportResult& result) {
    terminal_.end();
    if (result.ok) return 0;
    terminal_.message(result.error);
    // A cancel gives 130, an output among the album's own files gives 2, any other failure gives
    // 1.
    return result.cancelled ? 130 : result.misused ? 2 : 1; // 2 as for any usage error
}

} // namespace exportfloor
