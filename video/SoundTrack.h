#pragma once
// The audio of an export, rendered page by page in short chunks: the tune and
// the page's sound rendered offline as the viewer plays them, both mixed under
// a limiter so nothing clips.
#include "exportfloor/OfflineAudio.h"
#include "exportfloor/PagePlan.h"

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
    using Warn = exportfloor::Warn;
    using PageSound = exportfloor::PageSound;
    // Without a SoundFont every tune is silence (warned once, when one should play).
    SoundTrack(std::optional<std::filesystem::path> soundFont, float tuneGain, Warn warn);
    ~SoundTrack();
    SoundTrack(const SoundTrack&) = delete;
    SoundTrack& operator=(const SoundTrack&) = delete;

    // Starts a page: what the viewer does to the tune and the sound when it
    // presents it.
    void beginPage(const PageSound& plan);
    // The next frames samples of the page into left and right (overwritten),
    // at kAudioRate. samplesLeftInPage counts from the chunk's start.
    void render(float* left, float* right, int frames, std::int64_t samplesLeftInPage);

  private:
    exportfloor::OfflineAudio audio_;
    bool tuneStopsAtEnd_ = false;
    float limiterGain_ = 1;
};

} // namespace video
