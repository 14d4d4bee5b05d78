#pragma once
// The tunes and sounds of an export rendered offline, as the viewer plays them:
// tunes through the synthesizer with the viewer's SoundFont and gain, sounds
// through the sound reader, both at kAudioRate. What cannot sound is silence,
// told once per name in the words every export uses. An export mixes what it
// renders (the video) or stores each tune and sound alone (the web page).
#include "exportfloor/Export.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace audio {
class SoundReader;
class TuneSynth;
} // namespace audio

namespace exportfloor {

inline constexpr int kAudioRate = 48000; // Hz, stereo

// The warnings of a tune or sound that is silence, naming it as stored.
std::string tuneWarning(const std::string& name, const std::string& why);
std::string soundWarning(const std::string& name, const std::string& why);

class OfflineAudio {
  public:
    // Without a SoundFont every tune is silence (warned once, when one should
    // play). tuneGain: the viewer's (media::kMusicGain).
    OfflineAudio(std::optional<std::filesystem::path> soundFont, float tuneGain, Warn warn);
    ~OfflineAudio();
    OfflineAudio(const OfflineAudio&) = delete;
    OfflineAudio& operator=(const OfflineAudio&) = delete;

    // Starts the tune named name (its admitted file, from the page plan) from
    // its beginning, stopping the one that plays. False when it is silence: no
    // file (the plan told of it), the marker, no SoundFont, or a file that will
    // not play (each told once).
    bool startTune(const std::string& name, const std::string& file);
    void stopTune();
    bool tunePlaying() const;
    // The next frames samples of the tune, overwritten; silence when none plays.
    void renderTune(float* left, float* right, int frames);

    // Starts the sound (its file from the page plan), closing the one before;
    // false when it is silence (told once).
    bool openSound(const std::string& name, const std::string& file);
    void closeSound();
    bool soundActive() const;
    // Adds the next frames samples of the sound; it closes itself at its end.
    void mixSound(float* left, float* right, int frames);

  private:
    void warnOnce(const std::string& key, const std::string& text);

    std::optional<std::filesystem::path> soundFont_;
    float tuneGain_;
    Warn warn_;
    std::set<std::string> warned_;
    std::unique_ptr<audio::TuneSynth> tune_; // made at the first tune; keeps the SoundFont loaded
    std::unique_ptr<audio::SoundReader> sound_;
};

// A tune or sound rendered alone from its start to its end (at most maxSeconds;
// the silence after its end cut off), left and right of the same length.
struct Rendered {
    std::vector<float> left, right;
};
// None when it is silence, or when cancel was set while rendering.
std::optional<Rendered> renderTuneAlone(OfflineAudio& audio, const std::string& name,
                                        const std::string& file, double maxSeconds,
                                        const std::atomic<bool>* cancel);
std::optional<Rendered> renderSoundAlone(OfflineAudio& audio, const std::string& name,
                                         const std::string& file, double maxSeconds,
                                         const std::atomic<bool>* cancel);

} // namespace exportfloor
