#pragma once
// The start of a command-line export: a QApplication without a screen (the
// pages are laid out by widgets), the viewer's font substitutions, no library
// chatter, the terminal with its progress, and Ctrl+C, SIGTERM and SIGHUP as
// the request's cancel. The program parses its options (cli/Terminal.h), makes
// one of these, fills its request and runs its export through it, then ends
// here.
#include "cli/Terminal.h"
#include "exportfloor/Export.h"

#include <QApplication>
#include <filesystem>
#include <string>
#include <string_view>

namespace exportfloor {

// The failure of an export that an exception ended, told from within the
// handler: cannotWrite (the program's words for an output it cannot write),
// the output's name and why.
std::string escapedFailure(std::string_view cannotWrite, const std::filesystem::path& output);

// Runs an export: an exception that escapes it (from a library, or memory
// running out) is its failure, never the program's end. Its temporary files go
// as the export unwinds.
template <class Export>
auto runCaught(const Export& exportAlbum, std::string_view cannotWrite,
               const std::filesystem::path& output) {
    decltype(exportAlbum()) result;
    try {
        result = exportAlbum();
    } catch (...) {
        result = {};
        result.error = escapedFailure(cannotWrite, output);
    }
    return result;
}

class CommandLine {
  public:
    // argv is the program's, for Qt's application name only; the options are
    // already parsed.
    CommandLine(char** argv, const char* program, const cli::Options& options);

    cli::Terminal& terminal() { return terminal_; }
    // The fields every export takes from the command line, with the warnings
    // and the progress on the terminal and the signals as the cancel.
    void fill(ExportRequest& request);
    // And the page time and the SoundFont.
    void fill(TimedExportRequest& request);
    // Runs the export (runCaught) on the request's output.
    template <class Export> auto run(std::string_view cannotWrite, const Export& exportAlbum) {
        return runCaught(exportAlbum, cannotWrite, options_.paths[1]);
    }
    // Closes the progress bar and tells a failure; the exit status (130 after
    // a cancel, 2 after an output the album's own, 1 after another failure, 0).
    int finish(const ExportResult& result);

  private:
    const cli::Options& options_;
    int argc_ = 1;
    QApplication app_;
    cli::Terminal terminal_;
};

} // namespace exportfloor
