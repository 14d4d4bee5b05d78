#include "video/SoundTrack.h"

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
    : sound_(std::make_unique<audio::SoundReader>(kAudioRate)), warn_(std::move(warn)) {
    if (soundFont) tune_ = std::make_unique<audio::TuneSynth>(*soundFont, tuneGain, kAudioRate);
}

SoundTrack::~SoundTrack() = default;

void SoundTrack::warnOnce(const std::string& name, const std::string& text) {
    if (std::find(warned_.begin(), warned_.end(), name) != warned_.end()) return;
    warned_.push_back(name);
    if (warn_) warn_(text);
}

void SoundTrack::beginPage(const PagePlan& plan) {
    if (plan.tune.stop && tune_) tune_->stop();
    // A page without a tune of its own starts none: an album without tunes
    // needs no SoundFont and hears of none.
    const bool named = !plan.tuneName.empty() && plan.tuneName != core::kContinuationMarker;
    if (plan.tune.start && named) {
        if (!tune_) {
            warnOnce("\n", "General MIDI の SoundFont が見つかりません。曲は無音にします。");
        } else if (!tune_->fontLoaded()) {
            warnOnce("\n", "SoundFont を読み込めません。曲は無音にします。");
        } else if (plan.tuneFile.empty() || !tune_->start(plan.tuneFile)) {
            warnOnce(plan.tuneName,
                     "曲ファイル「" + plan.tuneName + "」を再生できません。無音にします。");
        }
    }
    tuneStopsAtEnd_ = plan.tuneStopsAtEnd;
    // The previous page's sound stops; this page's starts at once.
    sound_->close();
    if (!plan.soundFile.empty() && !sound_->open(plan.soundFile))
        warnOnce(plan.soundName,
                 "音声ファイル「" + plan.soundName + "」を再生できません。無音にします。");
}

void SoundTrack::render(float* left, float* right, int frames, std::int64_t samplesLeftInPage) {
    if (tune_) {
        tune_->render(left, right, frames);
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
    } else {
        std::fill_n(left, frames, 0.f);
        std::fill_n(right, frames, 0.f);
    }
    sound_->mixInto(left, right, frames);
    for (int i = 0; i < frames; ++i) {
        const float peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
        limiterGain_ = std::min(1.f, 1.f - (1.f - limiterGain_) * kRelease);
        if (peak * limiterGain_ > kCeiling) limiterGain_ = kCeiling / peak;
        left[i] *= limiterGain_;
        right[i] *= limiterGain_;
    }
}

} // namespace video
