#include "video/SoundTrack.h"

#include "core/Continuation.h"
#include "video/Mp4Writer.h"

#include <algorithm>
#include <cmath>

namespace video {
namespace {

constexpr float kCeiling = 0.97f; // the limiter's peak, below full scale
// Gain recovers by this factor per sample after a peak: about 100 ms to recover.
const float kRelease = std::exp(-1.0f / (0.1f * kAudioRate));

} // namespace

SoundTrack::SoundTrack(std::optional<std::filesystem::path> soundFont, float tuneGain, Warn warn)
    : audio_(std::move(soundFont), tuneGain, std::move(warn)) {}

SoundTrack::~SoundTrack() = default;

void SoundTrack::beginPage(const PageSound& plan) {
    if (plan.tune.stop) audio_.stopTune();
    // A page without a tune of its own starts none: an album without tunes
    // needs no SoundFont and hears of none.
    const bool named = !plan.tuneName.empty() && plan.tuneName != core::kContinuationMarker;
    if (plan.tune.start && named) audio_.startTune(plan.tuneName, plan.tuneFile);
    tuneStopsAtEnd_ = plan.tuneStopsAtEnd;
    // The previous page's sound stops; this page's starts at once.
    audio_.openSound(plan.soundName, plan.soundFile);
}

void SoundTrack::render(float* left, float* right, int frames, std::int64_t samplesLeftInPage) {
    audio_.renderTune(left, right, frames);
    if (tuneStopsAtEnd_) {
        // The last kFadeSamples of the page ramp down to silence.
        for (int i = 0; i < frames; ++i) {
            const std::int64_t left_ = samplesLeftInPage - i;
            if (left_ < kFadeSamples) {
                const float g = std::max<float>(0, float(left_ - 1) / kFadeSamples);
                left[i] *= g;
                right[i] *= g;
            }
        }
    }
    audio_.mixSound(left, right, frames);
    for (int i = 0; i < frames; ++i) {
        const float peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
        limiterGain_ = std::min(1.f, 1.f - (1.f - limiterGain_) * kRelease);
        if (peak * limiterGain_ > kCeiling) limiterGain_ = kCeiling / peak;
        left[i] *= limiterGain_;
        right[i] *= limiterGain_;
    }
}

} // namespace video
