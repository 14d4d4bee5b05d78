#pragma once
// The real backend of the media layer: tunes through SDL_mixer's FluidSynth
// player, sounds on one mixer channel, recordings from SDL audio capture
// written by libsndfile. Audio starts on the first command that needs it, so a
// program that never plays anything never touches the sound system; even the
// libraries are opened only then (LazyLibraries.h), and without them every such
// command fails with NoAudio. The verbs are SdlMedia.cpp; the output and the
// tune device SdlOutput.h; the recording device, its spool thread and the saved
// WAV SdlRecording.h.
#include "media/Command.h"
#include "media/Loudness.h"
#include "media/Media.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct Mix_Chunk;

namespace media {

// Tunables, with their units.
inline constexpr int kOutputRate = 44100;  // Hz asked of the output and the capture device
inline constexpr int kOutputFrames = 1024; // frames per output buffer (23 ms at 44.1 kHz)
inline constexpr int kSoundChannel = 0;    // the mixer channel of the sound call

class AudioOutput;
struct Tune;
struct Recording;

class SdlMedia : public MediaPort {
  public:
    // soundFonts: the General MIDI SoundFonts to try, in order; the system's by default.
    explicit SdlMedia(std::vector<std::filesystem::path> soundFonts = {});
    ~SdlMedia() override;
    SdlMedia(const SdlMedia&) = delete;
    SdlMedia& operator=(const SdlMedia&) = delete;

    Result mciSendString(std::string_view command) override;
    Result sndPlaySound(std::optional<std::string_view> path, unsigned flags) override;
    Result spoolRecording(std::string_view alias, std::string_view file) override;

    // For diagnostics: the SDL audio driver in use ("" before the first use,
    // "dummy" when no real output opened).
    std::string driverName() const;

  private:
    using Verb = Result (SdlMedia::*)(const Command&);
    Result open(const Command& c);
    Result play(const Command& c);
    Result stop(const Command& c);
    Result close(const Command& c);
    Result record(const Command& c);
    Result save(const Command& c);

    Result openTune(const Command& c);
    Result openRecording(const Command& c);
    Tune* tune(const std::string& alias);
    Recording* recording(const std::string& alias);
    bool isOpen(const std::string& alias) const;
    Result stopSound();

    std::unique_ptr<AudioOutput> output_;
    std::map<std::string, std::unique_ptr<Tune>> tunes_;
    std::map<std::string, std::unique_ptr<Recording>> recordings_;
    Mix_Chunk* sound_ = nullptr;
};

} // namespace media
