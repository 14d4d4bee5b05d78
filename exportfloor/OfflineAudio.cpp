/*
 * Renders an export's tunes and sounds offline at kAudioRate. OfflineAudio holds one synthesizer,
 * made on first use, and one sound reader, plus a set of warning keys so that each silent tune or
 * sound is told only once. startTune and openSound decide whether something sounds at all.
 * renderTune overwrites the buffers with tune samples, while mixSound adds sound samples, so
 * callers zero the buffers before mixing. renderTuneAlone and renderSoundAlone drive these calls
 * in fixed chunks until the source ends, then trim the trailing silence and stop or close the
 * source.
 */
#include "exportfloor/OfflineAudio.h"

#include "audio/SoundReader.h"
#include "audio/TuneSynth.h"
#include "core/Continuation.h"

#include <algorithm>

namespace exportfloor {
namespace {

constexpr int kChunk = 4800; // samples, 0.1 s: the cancel is looked at this often

bool cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load();
}

} // namespace

std::string tuneWarning(const std::string& name, const std::string& why) {
    return "曲ファイル「" + name + "」を再生できません（" + why + "）。無音にします。";
}

std::string soundWarning(const std::string& name, const std::string& why) {
    return "音声ファイル「" + name + "」を再生できません（" + why + "）。無音にします。";
}

OfflineAudio::OfflineAudio(std::optional<std::filesystem::path> soundFont, float tuneGain,
                           Warn warn)
    : soundFont_(std::move(soundFont)), tuneGain_(tuneGain), warn_(std::move(warn)),
      sound_(std::make_unique<audio::SoundReader>(kAudioRate)) {}

OfflineAudio::~OfflineAudio() = default;

void OfflineAudio::warnOnce(const std::string& key, const std::string& text) {
    // insert reports whether the key is new, so a key warns only on its first use, even when warn_
    // is empty. Callers prefix tune keys with "t" and sound keys with "s", so a tune and a sound
    // of the same name stay apart. Both SoundFont warnings share one key, so only the first of
    // them is ever told.
    if (warned_.insert(key).second && warn_) warn_(text);
}

bool OfflineAudio::startTune(const std::string& name, const std::string& file) {
    // Stopping first means a false return leaves no tune playing.
    stopTune();
    // The plan has told of a refused file; the marker names none.
    if (file.empty() || name == core::kContinuationMarker) return false;
    if (!soundFont_) {
        warnOnce("\n", "General MIDI の SoundFont が見つかりません。曲は無音にします。");
        return false;
    }
    // Made once and kept, so the SoundFont is loaded at the first tune only. A font that failed to
    // load stays failed, and later tunes meet the warning below.
    if (!tune_) tune_ = std::make_unique<audio::TuneSynth>(*soundFont_, tuneGain_, kAudioRate);
    if (!tune_->fontLoaded()) {
        warnOnce("\n", "SoundFont を読み込めません。曲は無音にします。");
        return false;
    }
    std::string why;
    if (tune_->start(file, &why)) return true;
    warnOnce("t" + name, tuneWarning(name, why));
    return false;
}

void OfflineAudio::stopTune() {
    if (tune_) tune_->stop();
}

bool OfflineAudio::tunePlaying() const {
    return tune_ && tune_->playing();
}

void OfflineAudio::renderTune(float* left, float* right, int frames) {
    if (tune_) {
        tune_->render(left, right, frames);
    } else {
        // No synthesizer yet means no tune has started, so the buffers are overwritten with
        // silence rather than left as they were.
        std::fill_n(left, frames, 0.f);
        std::fill_n(right, frames, 0.f);
    }
}

bool OfflineAudio::openSound(const std::string& name, const std::string& file) {
    // The previous sound is closed even when the new file is empty, so an earlier sound never
    // keeps mixing.
    sound_->close();
    if (file.empty()) return false;
    std::string why;
    if (sound_->open(file, &why)) return true;
    warnOnce("s" + name, soundWarning(name, why));
    return false;
}

void OfflineAudio::closeSound() {
    sound_->close();
}

bool OfflineAudio::soundActive() const {
    return sound_->active();
}

void OfflineAudio::mixSound(float* left, float* right, int frames) {
    sound_->mixInto(left, right, frames);
}

namespace {

template <typename Active, typename Next>
std::optional<Rendered> renderAlone(double maxSeconds, const std::atomic<bool>* cancel,
                                    Active active, Next next) {
    Rendered out;
    std::vector<float> l(kChunk), r(kChunk);
    // The cap is counted in samples per channel and checked before each whole chunk; maxSeconds 1
    // gives 48000 samples, exactly ten chunks.
    const std::size_t most = std::size_t(maxSeconds * kAudioRate);
    while (active() && out.left.size() < most) {
        // A cancel drops everything rendered so far rather than returning a partial result.
        if (cancelled(cancel)) return std::nullopt;
        next(l.data(), r.data());
        out.left.insert(out.left.end(), l.begin(), l.end());
        out.right.insert(out.right.end(), r.begin(), r.end());
    }
    // The last chunk runs past the end in silence.
    while (!out.left.empty() && out.left.back() == 0 && out.right.back() == 0) {
        out.left.pop_back();
        out.right.pop_back();
    }
    // A source that rendered only zeros, or ended before its first chunk, counts as silence.
    if (out.left.empty()) return std::nullopt;
    return out;
}

} // namespace

std::optional<Rendered> renderTuneAlone(OfflineAudio& audio, const std::string& name,
                                        const std::string& file, double maxSeconds,
                                        const std::atomic<bool>* cancel) {
    if (!audio.startTune(name, file)) return std::nullopt;
    std::optional<Rendered> out = renderAlone(
        maxSeconds, cancel, [&] { return audio.tunePlaying(); },
        [&](float* l, float* r) { audio.renderTune(l, r, kChunk); });
    // Stopped after rendering, cancelled or not, so the shared synthesizer is idle for the next
    // caller.
    audio.stopTune();
    return out;
}

std::optional<Rendered> renderSoundAlone(OfflineAudio& audio, const std::string& name,
                                         const std::string& file, double maxSeconds,
                                         const std::atomic<bool>* cancel) {
    if (!audio.openSound(name, file)) return std::nullopt;
    std::optional<Rendered> out = renderAlone(
        maxSeconds, cancel, [&] { return audio.soundActive(); },
        [&](float* l, float* r) {
            // mixSound adds to the buffers, so each chunk is zeroed first; otherwise the previous
            // chunk's samples would be mixed in again.
            std::fill_n(l, kChunk, 0.f);
            std::fill_n(r, kChunk, 0.f);
            audio.mixSound(l, r, kChunk);
        });
    audio.closeSound();
    return out;
}

} // namespace exportfloor
