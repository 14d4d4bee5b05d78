#pragma once
// What the export programs share on the command line: their options, the
// progress bar on a terminal (or progress lines for the viewer's dialog), the
// one-line messages, and Ctrl+C.
#include "core/ExportProgram.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

struct Options {
    double pageSeconds = 0;
    std::optional<std::filesystem::path> soundFont;
    bool quiet = false;
    bool progressLines = false;     // for the viewer's progress dialog
    std::vector<std::string> flags; // the program's own flags that were given
    // The program's own options that take a value (as "--port"), set before
    // parsing, and the values given to them.
    std::vector<std::string> valued;
    std::map<std::string, std::string> values;
    std::vector<std::string> paths;
    // Whether the program's own flag name (as "--autoplay") was given.
    bool given(std::string_view name) const {
        return std::find(flags.begin(), flags.end(), name) != flags.end();
    }
};

// Parses the options every export takes (--page-seconds, --soundfont, --quiet,
// --progress-lines, --help) and the program's own flags and valued options.
// The album folder and the output are the paths; only the album folder when
// outputKind is empty. Returns the exit
// status to end with (0 after --help, 2 after a usage error, told on the error
// stream), or none to go on.
std::optional<int> parseOptions(int argc, char** argv, std::string_view program,
                                std::string_view help, std::string_view outputKind,
                                const std::vector<std::string>& ownFlags, Options& options);

// A wrong command line told on the error stream, with the hint to --help; the
// exit status 2.
int usageError(std::string_view program, const std::string& text);

// Set on Ctrl+C, SIGTERM and SIGHUP, and when the progress lines can no
// longer be written (the viewer went away); SIGPIPE is ignored from then on.
const std::atomic<bool>& interruptFlag();

} // namespace cli
