#pragma once
// The media double of the programs' tests: every call kept, nothing played.
#include "media/Media.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace media {

// The test double: keeps every call in order, exactly as sent.
class RecordingMedia : public MediaPort {
  public:
    Result mciSendString(std::string_view command) override;
    Result sndPlaySound(std::optional<std::string_view> path, unsigned flags) override;
    Result spoolRecording(std::string_view alias, std::string_view file) override;

    // Each call as one line: a command text as it was sent, a sound call as
    // sndPlaySound("path", flags) or sndPlaySound(null, flags), a spool as
    // spoolRecording(alias, "file").
    const std::vector<std::string>& calls() const { return calls_; }
    std::vector<std::string> take(); // the calls so far, and forget them
    void clear() { calls_.clear(); }

    static std::string soundCall(std::optional<std::string_view> path, unsigned flags);

    // From now on, commands that start with prefix fail with this code, as a
    // device without a microphone or a full disk would make them fail.
    void failCommands(std::string prefix, int code) {
        failing_.emplace_back(std::move(prefix), code);
    }

  private:
    std::vector<std::string> calls_;
    std::vector<std::pair<std::string, int>> failing_;
};

} // namespace media
