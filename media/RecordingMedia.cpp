/*
 * Stands in for the media port in tests: each call is kept as one text line, and command texts can
 * be made to fail by prefix.
 */
#include "media/RecordingMedia.h"

#include <utility>

namespace media {

std::string RecordingMedia::soundCall(std::optional<std::string_view> path, unsigned flags) {
    std::string name = path ? "\"" + std::string(*path) + "\"" : "null";
    return "sndPlaySound(" + name + ", " + std::to_string(flags) + ")";
}

Result RecordingMedia::mciSendString(std::string_view command) {
    calls_.emplace_back(command);
    // Prefixes are tried in the order given and the first match sets the code; the command is kept
    // even when it fails.
    for (const auto& [prefix, code] : failing_)
        if (command.starts_with(prefix)) return {code, "scripted failure"};
    return {};
}

Result RecordingMedia::sndPlaySound(std::optional<std::string_view> path, unsigned flags) {
    calls_.push_back(soundCall(path, flags));
    return {};
}

Result RecordingMedia::spoolRecording(std::string_view alias, std::string_view file) {
    calls_.push_back("spoolRecording(" + std::string(alias) + ", \"" + std::string(file) + "\")");
    return {};
}

std::vector<std::string> RecordingMedia::take() {
    return std::exchange(calls_, {});
}

} // namespace media
