#pragma once
// A page's WAV sound read offline, as the viewer would play it: admitted by the
// media layer's rule, read by libsndfile from memory and resampled to the
// export's rate as stereo, in chunks.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace audio {

// The length in seconds (frames over rate) of a sound the viewer would play,
// or none with why (Japanese).
std::optional<double> soundSeconds(const std::filesystem::path& file, int outputRate,
                                   std::string* why = nullptr);

class SoundReader {
  public:
    explicit SoundReader(int outputRate);
    ~SoundReader();
    SoundReader(const SoundReader&) = delete;
    SoundReader& operator=(const SoundReader&) = delete;

    // Starts the sound in file from its beginning, closing the one before;
    // false with why (Japanese) when it cannot be played.
    bool open(const std::filesystem::path& file, std::string* why = nullptr);
    void close();
    bool active() const;
    // Adds the next frames samples of the sound to left and right; the sound
    // closes itself once it has all been added.
    void mixInto(float* left, float* right, int frames);

  private:
    struct State;
    int outputRate_;
    std::unique_ptr<State> state_;
};

} // namespace audio
