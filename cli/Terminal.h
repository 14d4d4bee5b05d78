#pragma once
// What the export programs share on the command line: their options (cli/Options.h), the
// progress bar on a terminal (or progress lines for the viewer's dialog), the
// one-line messages, and Ctrl+C.
#include "cli/Options.h"
#include "core/ExportProgram.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace cli {

// "m:ss"
std::string clock(double seconds);
// "12.3 MB", a file's size as the exports tell it
std::string megabytes(std::uintmax_t bytes);

class Terminal {
  public:
    // program marks the messages; bar draws on the error stream, lines print
    // the progress lines of core/ExportProgram.h on the output stream.
    Terminal(std::string program, bool bar, bool lines);
    void progress(const core::Progress& p);
    void message(const std::string& text); // one line on the error stream
    void end();                            // closes the bar

  private:
    std::string program_;
    bool bar_, lines_, drawn_ = false;
};

// Set on Ctrl+C, SIGTERM and SIGHUP, and when the progress lines can no
// longer be written (the viewer went away); SIGPIPE is ignored from then on.
const std::atomic<bool>& interruptFlag();

} // namespace cli
