#pragma once
// What the album window and an export program it runs (album-video, album-web) agree on:
// where the program is looked for, the progress lines it prints for the window,
// and how its messages are marked. Both sides include this one header.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

inline constexpr const char* kVideoExporterName = "album-video";
inline constexpr const char* kWebExporterName = "album-web";
inline constexpr const char* kPdfExporterName = "album-pdf";
// Not an export: the album shown on the phones on the home network, in its own window.
inline constexpr const char* kShareProgramName = "album-share";

// The option that asks for progress lines on the output stream instead of a
// progress bar for a person.
inline constexpr const char* kProgressLinesOption = "--progress-lines";
inline constexpr int kProgressSteps = 1000; // progress is told in thousandths

// Where the viewer in viewerDir looks for an export program, in order: beside
// its kit (the viewer is tool/album in it), then the package's command.
std::vector<std::filesystem::path> exporterCandidates(const std::filesystem::path& viewerDir,
                                                      std::string_view program);

// How far an export is: the one progress type of the exports, their terminal
// and the window's dialog.
struct Progress {
    int pagesDone = 0;
    int pageCount = 0;
    int steps = 0;           // of kProgressSteps: the part of the whole work done
    double secondsLeft = -1; // estimated, for a person; negative while unknown; not on a line
    friend bool operator==(const Progress&, const Progress&) = default;
};
// fraction (of the whole work, clamped to [0, 1]) in steps.
Progress progressAt(int pagesDone, int pageCount, double fraction, double secondsLeft = -1);
// "progress <pages done> <page count> <steps>" and a line end.
std::string progressLine(const Progress& progress);
// A line as progressLine writes it (blanks around it ignored); none for any other.
std::optional<Progress> readProgressLine(std::string_view line);

// A message on the error stream: "<program>: <text>".
std::string messageLine(std::string_view program, std::string_view text);
// The text of such a line without its mark; another line as it stands.
std::string messageText(std::string_view program, std::string_view line);

} // namespace core
