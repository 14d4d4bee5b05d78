/*
 * Carries out the contract between the album window and an export program: where the program is
 * searched for, the text of progress lines and of marked messages. progressLine and messageLine
 * write what the program prints; readProgressLine and messageText read it back, so a change to one
 * format must be matched by its reader.
 */
#include "core/ExportProgram.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace core {

std::vector<std::filesystem::path> exporterCandidates(const std::filesystem::path& viewerDir,
                                                      std::string_view program) {
    std::vector<std::filesystem::path> candidates;
    // An empty viewerDir skips the kit location; otherwise the folder above viewerDir comes before
    // /usr/bin, so the kit's own program is found first.
    if (!viewerDir.empty()) candidates.push_back(viewerDir.parent_path() / program);
    candidates.push_back(std::filesystem::path("/usr/bin") / program);
    return candidates;
}

Progress progressAt(int pagesDone, int pageCount, double fraction, double secondsLeft) {
    // Example: fraction 0.4567 gives 456.7, rounded to 457 steps; a fraction above 1 gives 1000,
    // and one below 0 gives 0.
    const int steps = int(std::lround(std::clamp(fraction, 0.0, 1.0) * kProgressSteps));
    return Progress{pagesDone, pageCount, steps, secondsLeft};
}

std::string progressLine(const Progress& p) {
    return "progress " + std::to_string(p.pagesDone) + " " + std::to_string(p.pageCount) + " " +
           std::to_string(p.steps) + "\n";
}

std::optional<Progress> readProgressLine(std::string_view line) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::vector<std::string_view> words;
    // Splits on runs of spaces, tabs, CR and LF, so a line read with its line end, or with doubled
    // blanks, still parses.
    for (std::size_t at = 0; at < line.size();) {
        while (at < line.size() && blank(line[at]))
            ++at;
        std::size_t end = at;
        while (end < line.size() && !blank(line[end]))
            ++end;
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end;
    }
    if (words.size() != 4 || words[0] != "progress") return std::nullopt;
    int values[3];
    for (int i = 0; i < 3; ++i) {
        const std::string_view w = words[std::size_t(i) + 1];
        const auto [end, error] = std::from_chars(w.data(), w.data() + w.size(), values[i]);
        // A word with trailing characters, such as "12x", or a value beyond int refuses the whole
        // line.
        if (error != std::errc() || end != w.data() + w.size()) return std::nullopt;
    }
    // secondsLeft keeps its default of -1, meaning unknown. Steps out of range are clamped rather
    // than refused, while the page numbers are taken as sent.
    return Progress{values[0], values[1], std::clamp(values[2], 0, kProgressSteps)};
}

std::string messageLine(std::string_view program, std::string_view text) {
    return std::string(program) + ": " + std::string(text);
}

std::string messageText(std::string_view program, std::string_view line) {
    const std::string mark = std::string(program) + ": ";
    if (line.starts_with(mark)) line.remove_prefix(mark.size());
    return std::string(line);
}

} // namespace core
