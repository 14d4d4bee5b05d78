#pragma once
// The real backend's sound output (media/SdlMedia.h) and the tune device that
// plays on it. Only the backend's own files include this.
#include "media/LazyLibraries.h"
#include "media/SdlMedia.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace media {

// The audio functions. Called only where the output is ready, which it never
// is when a library is missing (AudioOutput::ready).
inline const AudioLibraries& lib() {
    return *audioLibraries();
}

// Set on the audio thread when a tune ends by itself; read on the caller's.
extern std::atomic<bool> tuneFinished;

// The sound output: SDL audio, the SoundFont and the mixer, opened on first
// use and closed in reverse order. When the default driver opens nothing (no
// sound card), the dummy driver takes its place so every command still works,
// silently.
class AudioOutput {
  public:
    explicit AudioOutput(std::vector<std::filesystem::path> soundFonts)
        : soundFonts_(std::move(soundFonts)) {}
    ~AudioOutput();

    bool ready();
    bool hasSoundFont() const { return soundFont_.has_value(); }
    int rate() const { return rate_; }
    std::string driver() const;
    // The dummy driver stands for "no sound device": it has no microphone.
    bool canCapture() const { return mixerOpen_ && driver() != "dummy"; }
    // How long a buffer takes to play, for waits that must outlast the output.
    std::chrono::milliseconds bufferTime() const {
        return std::chrono::milliseconds(1 + 1000 * frames_ / (rate_ > 0 ? rate_ : kOutputRate));
    }

  private:
    bool openMixer();

    bool tried_ = false;
    bool mixInit_ = false;
    bool sdlAudio_ = false;
    bool forcedDummy_ = false;
    bool mixerOpen_ = false;
    int rate_ = kOutputRate;
    int frames_ = kOutputFrames;
    std::vector<std::filesystem::path> soundFonts_;
    std::optional<std::filesystem::path> soundFont_;
};

// A tune device. The file's bytes are kept so that a tune that has ended can
// be loaded again: the mixer would resume a halted tune where it halted.
struct Tune {
    enum class State { Loaded, Playing, Paused, Ended };
    std::vector<unsigned char> midi;
    Mix_Music* music = nullptr;
    State state = State::Loaded;

    ~Tune() { unload(); }
    bool load();
    void unload();
};

} // namespace media
