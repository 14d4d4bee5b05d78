#pragma once
// The audio of an export, rendered page by page in short chunks: the tune and
// the page's sound rendered offline as the viewer plays them, both mixed under
// a limiter so nothing clips.
#include "audio/SoundReader.h"
#include "audio/TuneSynth.h"
#include "video/PagePlan.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace video {

inline constexpr int kFadeSamples = 480; // 10 ms: a cut tune fades instead of clicking

class SoundTrack {
  public:
    using Warn = std::function<void(const std::string&)>;
    // Without a SoundFont every tune is silence (warned once, when one should play).
    SoundTrack(std::optional<std::filesystem::path> soundFont, float tuneGain, Warn warn);
    ~SoundTrack();
    SoundTrack(const SoundTrack&) = delete;
    SoundTrack& operator=(const SoundTrack&) = delete;

    // Starts a page: what the viewer does to the tune and the sound when it
    // presents it.
    void beginPage(const PagePlan& plan);
    // The next frames samples of the page into left and right (overwritten),
    // at kAudioRate. samplesLeftInPage counts from the chunk's start.
    void render(float* left, float* right, int frames, std::int64_t samplesLeftInPage);

  private:
    void warnOnce(const std::string& name, const std::string& text);

    std::unique_ptr<audio::TuneSynth> tune_;
    std::unique_ptr<audio::SoundReader> sound_;
    Warn warn_;
    std::vector<std::string> warned_;
    bool tuneStopsAtEnd_ = false;
    float limiterGain_ = 1;
};

} // namespace video
