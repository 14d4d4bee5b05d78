#pragma once
// The programs' command lines as tables: each option one row, from which both
// the parse and --help are made. The rows every program shares are spliced
// into each program's own.
#include "core/PageModel.h"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// What the shared rows set.
struct Options {
    double pageSeconds = core::kDefaultPageSeconds;
    std::optional<std::filesystem::path> soundFont;
    bool quiet = false;
    bool progressLines = false; // for the viewer's progress dialog
    std::vector<std::string> paths;
};

// Japanese first, English second.
using Both = std::array<std::string, 2>;

struct Option {
    std::string name;      // "--paper"
    std::string shortName; // "-q", or empty
    Both argument;         // {"秒", "S"}; empty for a flag
    Both help;             // a '\n' goes on in the help's second column
    Both byDefault;        // told after the help when not empty
    // Takes the value (empty for a flag, or when none was given); returns the
    // usage error's text, or nothing.
    std::function<std::optional<std::string>(const std::string& value)> take;
};

struct Program {
    std::string name;
    Both operands;    // {"アルバムのフォルダ 出力.mp4", ...}
    Both description; // whole lines
    // The output named in the usage error, as "MP4 ファイル"; empty when the
    // album folder is the only path.
    std::string outputKind;
    std::vector<Option> options;
};

// The rows every program takes: --quiet, the progress lines and --help, and
// with sound the page time and the SoundFont. A page that turns only when it
// plays by itself (the web page's) has its page time told so.
enum class Sound { none, played, playedWhenTurningByItself };
std::vector<Option> sharedOptions(Options& options, Sound sound);

// The program's --help, from its rows.
std::string helpText(const Program& program);

// Reads the command line by the program's rows; the album folder and the
// output are the paths. Returns the exit status to end with (0 after --help,
// 2 after a usage error, told on the error stream), or none to go on.
std::optional<int> parseOptions(int argc, char** argv, const Program& program, Options& options);

// A wrong command line told on the error stream, with the hint to --help; the
// exit status 2.
int usageError(std::string_view program, const std::string& text);

} // namespace cli
