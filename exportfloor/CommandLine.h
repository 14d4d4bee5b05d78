#pragma once
// The start of a command-line export: a QApplication without a screen (the
// pages are laid out by widgets), the viewer's font substitutions, no library
// chatter, the terminal with its progress, and Ctrl+C, SIGTERM and SIGHUP as
// the request's cancel. The program parses its options (cli/Terminal.h), makes
// one of these, fills its request and runs its export, then ends here.
#include "cli/Terminal.h"
#include "exportfloor/Export.h"

#include <QApplication>

namespace exportfloor {

class CommandLine {
  public:
    // argv is the program's, for Qt's application name only; the options are
    // already parsed.
    CommandLine(char** argv, const char* program, const cli::Options& options);

    cli::Terminal& terminal() { return terminal_; }
    // The fields every export takes from the command line, with the warnings
    // and the progress on the terminal and the signals as the cancel.
    void fill(ExportRequest& request);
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
