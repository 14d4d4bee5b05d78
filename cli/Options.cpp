/*
 * Command-line handling for the export programs, driven by a table of Option rows. Each row's take
 * callback writes into one shared Options object. The same rows yield both the parse and the
 * two-language --help. sharedOptions builds the rows common to every program; a program splices
 * them into its own Program. parseOptions then walks argv against those rows and returns an exit
 * status to end with, or nothing to go on.
 */
#include "cli/Options.h"

#include "core/ExportProgram.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace cli {
namespace {

// Columns a line takes on a terminal: the Japanese characters two each.
std::size_t columns(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = text[i];
        // UTF-8 continuation bytes (10xxxxxx) add nothing, so each character is counted once, at
        // its lead byte; e.g. "秒" (three bytes) counts 2 and "S" counts 1.
        if ((c & 0xC0) == 0x80) continue;
        n += c >= 0xE1 ? 2 : 1; // U+1100 and above
    }
    return n;
}

// Every option's help text starts at this column, and usage lines and defaults are kept within the
// width.
constexpr std::size_t kHelpColumn = 21;
constexpr std::size_t kUsageWidth = 80;

// The shortest form of a page time for the help, e.g. 3 gives "3" and 2.5 gives "2.5".
std::string fixed(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

} // namespace

// Each take captures options by reference, so options must outlive the rows and every parse writes
// into it. The page time and SoundFont rows come first, and only when sound is not none; the two
// flags and --help follow in every case.
std::vector<Option> sharedOptions(Options& options, Sound sound) {
    std::vector<Option> rows;
    if (sound != Sound::none) {
        const std::string seconds = fixed(options.pageSeconds);
        const bool turning = sound == Sound::playedWhenTurningByItself;
        rows.push_back(
            {"--page-seconds",
             "",
             {"秒", "S"},
             {std::string(turning ? "自動でめくるときの " : "") +
                  "1 ページの最短の長さ。WAV のあるページは\n"
                  "その長さと 1 秒を足した長さ以上になります。",
              "shortest time a page is shown" +
                  std::string(turning ? " when turning by itself" : "") +
                  ";\na page with a WAV sound lasts at least that sound plus 1 s."},
             {"既定 " + seconds + " 秒", seconds + " by default"},
             [&options](const std::string& value) -> std::optional<std::string> {
                 char* end = nullptr;
                 // The value is stored before it is checked. strtod leaves end at the first unread
                 // character, so "2s" leaves *end non-zero and is refused; the negated comparison
                 // also refuses NaN, which fails every comparison.
                 options.pageSeconds = std::strtod(value.c_str(), &end);
                 // At least a few frames a page, at most an hour.
                 if (value.empty() || *end || !(options.pageSeconds >= 0.1) ||
                     options.pageSeconds > 3600)
                     return "--page-seconds には 0.1 以上 3600 以下の秒数を指定してください: " +
                            value;
                 return std::nullopt;
             }});
        rows.push_back(
            {"--soundfont",
             "",
             {"ファイル", "FILE"},
             {"曲に使う General MIDI の SoundFont。", "the General MIDI SoundFont for the tunes."},
             {"既定はビューアと同じ", "the viewer's by default"},
             [&options](const std::string& value) -> std::optional<std::string> {
                 // With the error_code overload, a missing or unreadable path does not throw; it
                 // just counts as not a regular file.
                 std::error_code ec;
                 if (value.empty() || !std::filesystem::is_regular_file(value, ec))
                     return "--soundfont には SoundFont のファイルを指定してください: " + value;
                 options.soundFont = value;
                 return std::nullopt;
             }});
    }
    rows.push_back({"--quiet",
                    "-q",
                    {},
                    {"進み具合を表示しません。", "no progress bar."},
                    {},
                    [&options](const std::string&) -> std::optional<std::string> {
                        options.quiet = true;
                        return std::nullopt;
                    }});
    rows.push_back({std::string(core::kProgressLinesOption),
                    "",
                    {},
                    {"進み具合を 1 行ずつ標準出力に書きます（アルバムビューアが使います）。",
                     "progress as lines on standard output (for the album viewer)."},
                    {},
                    [&options](const std::string&) -> std::optional<std::string> {
                        options.progressLines = true;
                        return std::nullopt;
                    }});
    // Written and ended on by the parse itself.
    rows.push_back({"--help", "-h", {}, {"この説明を表示します。", "this text."}, {}, nullptr});
    return rows;
}

// Japanese first, then English after a blank line. Each gives a usage line naming every row but
// --help, wrapped at kUsageWidth, then the description, then one entry per option with its help
// starting at kHelpColumn.
std::string helpText(const Program& program) {
    static const Both kUsage = {"使い方: ", "Usage: "};
    std::string text;
    for (int language = 0; language < 2; ++language) {
        if (language) text += "\n";
        std::string line = kUsage[language] + program.name;
        // Adds w to the usage line, or, when a space and w would take it past 80 columns, flushes
        // the line and starts the next indented seven spaces.
        auto word = [&](const std::string& w) {
            if (columns(line) + 1 + columns(w) > kUsageWidth) {
                text += line + "\n";
                line = std::string(7, ' ') + w;
            } else {
                line += " " + w;
            }
        };
        for (const Option& o : program.options)
            if (o.name != "--help")
                word("[" + o.name +
                     (o.argument[language].empty() ? "" : " " + o.argument[language]) + "]");
        word(program.operands[language]);
        text += line + "\n" + program.description[language];
        for (const Option& o : program.options) {
            std::string head = "  " + o.name;
            if (!o.argument[language].empty()) head += " " + o.argument[language];
            // Pads the head to kHelpColumn, e.g. "  --soundfont FILE" (18 columns) gets 3 spaces;
            // a head of 20 columns or more gets just 2 and pushes its help past the column.
            head +=
                std::string(columns(head) + 2 > kHelpColumn ? 2 : kHelpColumn - columns(head), ' ');
            std::string help = o.help[language];
            if (!o.byDefault[language].empty()) {
                const std::string stop = language ? "." : "。";
                if (help.ends_with(stop)) help.resize(help.size() - stop.size());
                const std::string told = language ? " (" + o.byDefault[language] + ")"
                                                  : "（" + o.byDefault[language] + "）";
                // On a line of its own when it would run past the width.
                const std::size_t lastLine = help.rfind('\n') + 1;
                // English --soundfont: 21 + 40 for "the General MIDI SoundFont for the tunes" + 26
                // for " (the viewer's by default)" is 87, so the default moves to its own line
                // with its leading space dropped, and the stop ends both lines.
                if (kHelpColumn + columns(help.substr(lastLine)) + columns(told) >= kUsageWidth)
                    help += stop + "\n" + told.substr(language ? 1 : 0) + stop;
                else
                    help += told + stop;
            }
            // next is the following '\n' or the end, and at = next + 1 steps past it; once next
            // reaches the end, at exceeds the size and the loop stops, so a help without '\n'
            // gives one line. Lines after the first start with kHelpColumn spaces instead of the
            // head.
            for (std::size_t at = 0, next; at <= help.size(); at = next + 1) {
                next = std::min(help.find('\n', at), help.size());
                text +=
                    (at ? std::string(kHelpColumn, ' ') : head) + help.substr(at, next - at) + "\n";
            }
        }
    }
    return text;
}

// The text, with the hint to --help added, goes through core::messageLine onto the error stream.
int usageError(std::string_view program, const std::string& text) {
    std::fprintf(stderr, "%s\n",
                 core::messageLine(program, text + "（--help で使い方を表示します）").c_str());
    return 2;
}

std::optional<int> parseOptions(int argc, char** argv, const Program& program, Options& options) {
    // Arguments are taken left to right, and each row's take runs as soon as its argument is met.
    // For the shared rows a later repeat overrides an earlier one, and the first refused value
    // ends the parse.
    auto usageError = [&](const std::string& text) { return cli::usageError(program.name, text); };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // After "--", every remaining argument is a path, even one starting with '-'.
        if (arg == "--") {
            for (++i; i < argc; ++i)
                options.paths.emplace_back(argv[i]);
            break;
        }
        // A row by its names; a valued one also as "--name=value".
        const auto row =
            std::find_if(program.options.begin(), program.options.end(), [&](const Option& o) {
                // arg == o.name is tried first, so the '=' test is reached only when arg is longer
                // than the name and arg[o.name.size()] stays in range. Flags have no "=value"
                // form, so "--quiet=1" is unknown.
                return arg == o.name || (!o.shortName.empty() && arg == o.shortName) ||
                       (!o.argument[0].empty() && arg.starts_with(o.name) &&
                        arg[o.name.size()] == '=');
            });
        if (row == program.options.end()) {
            // A lone "-" is not taken as an option and becomes a path.
            if (arg.starts_with("-") && arg.size() > 1)
                return usageError("知らないオプションです: " + std::string(arg));
            options.paths.emplace_back(arg);
            continue;
        }
        // --help prints to standard output and ends with 0 at once; arguments after it, even wrong
        // ones, are never read.
        if (row->name == "--help") {
            const std::string help = helpText(program);
            std::fwrite(help.data(), 1, help.size(), stdout);
            return 0;
        }
        std::string value;
        // The value comes from after the '=', else from the next argument, which is taken even if
        // it looks like an option. With none left the value stays empty and take decides; the
        // shared valued rows refuse it. Flags always get an empty value.
        if (!row->argument[0].empty()) {
            if (arg.size() > row->name.size())
                value = std::string(arg.substr(row->name.size() + 1));
            else if (i + 1 < argc)
                value = argv[++i];
        }
        if (const std::optional<std::string> error = row->take(value)) return usageError(*error);
    }
    // Path counts are checked only after every argument is read: the album folder alone, or it and
    // the output when outputKind is set.
    if (program.outputKind.empty() && options.paths.size() != 1)
        return usageError("アルバムのフォルダを 1 つ指定してください");
    if (!program.outputKind.empty() && options.paths.size() != 2)
        return usageError("アルバムのフォルダと出力する " + program.outputKind +
                          "を指定してください");
    return std::nullopt;
}

} // namespace cli
