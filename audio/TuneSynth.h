#pragma once
// A tune rendered offline, as the viewer plays it: one MIDI file at a time on a
// FluidSynth synthesizer with the viewer's SoundFont and gain, advanced by the
// samples rendered rather than by the clock. Both exports sound through it.
#include <filesystem>
#include <string>

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_player_t fluid_player_t;

namespace audio {

class TuneSynth {
  public:
    TuneSynth(const std::filesystem::path& soundFont, float gain, int sampleRate);
    ~TuneSynth();
    TuneSynth(const TuneSynth&) = delete;
    TuneSynth& operator=(const TuneSynth&) = delete;

    bool fontLoaded() const { return fontLoaded_; }
    // Starts the tune in file from its beginning, stopping the one that plays;
    // false with why (Japanese) when the file is refused or is no whole MIDI file.
    bool start(const std::filesystem::path& file, std::string* why = nullptr);
    void stop();
    bool playing() const;
    // The next frames samples, overwritten; silence when no tune plays. Like the
    // viewer's player, a tune ends when its last event has played.
    void render(float* left, float* right, int frames);

  private:
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_player_t* player_ = nullptr;
    bool fontLoaded_ = false;
};

} // namespace audio
