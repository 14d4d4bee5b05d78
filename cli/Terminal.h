#pragma once
// What the export programs share on the command line: their options, the
// progress bar on a terminal (or progress lines for the viewer's dialog), the
// one-line messages, Ctrl+C, and the output written under a temporary name.
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct Progress {
    int pagesDone = 0;
    int pageCount = 0;
    double fraction = 0;     // of the whole work
    double secondsLeft = -1; // estimated; negative while unknown
};

// "m:ss"
std::string clock(double seconds);

class Terminal {
  public:
    // program names the messages; bar draws on the error stream, lines print
    // "progress DONE COUNT PERMILLE" on the output stream.
    Terminal(std::string program, bool bar, bool lines);
    void progress(const Progress& p);
    void message(const std::string& text); // one line on the error stream
    void end();                            // closes the bar

  private:
    std::string program_;
    bool bar_, lines_, drawn_ = false;
};

struct Options {
    double pageSeconds = 0;
    bool quiet = false;
    bool progressLines = false;     // for the viewer's progress dialog
    std::vector<std::string> flags; // the program's own flags that were given
    std::vector<std::string> paths;
};

// Parses the options every export takes (--page-seconds, --quiet, --help) and
// the program's own flags. Returns the exit status to end with (0 after
// --help, 2 after a usage error, told on the error stream), or nullopt to go on.
std::optional<int> parseOptions(int argc, char** argv, std::string_view program,
                                std::string_view help, std::string_view outputKind,
                                const std::vector<std::string>& ownFlags, Options& options);

// Sets the returned flag on Ctrl+C, SIGTERM and SIGHUP.
const std::atomic<bool>& interruptFlag();

// The temporary file beside output that an export writes first, created empty
// with the permissions of a new file; empty path with error set when the
// folder cannot be written.
std::filesystem::path createTemporaryBeside(const std::filesystem::path& output,
                                            std::string* error);

// Removes the file when it goes out of scope, unless released.
class TemporaryFile {
  public:
    explicit TemporaryFile(std::filesystem::path file) : file_(std::move(file)) {}
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::filesystem::path& path() const { return file_; }
    // Renames it to output; false with error set when that fails.
    bool moveTo(const std::filesystem::path& output, std::string* error);

  private:
    std::filesystem::path file_;
};

} // namespace cli
