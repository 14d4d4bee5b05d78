#pragma once
// Readings of sound for the real-audio tests: what SDL's file-backed driver
// wrote, WAV files, loudness by window and the level of one tone.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace testsupport {

// Interleaved 16-bit samples.
struct Pcm {
    int rate = 44100;
    int channels = 2;
    std::vector<std::int16_t> samples;
    std::size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
    double seconds() const { return rate > 0 ? double(frames()) / rate : 0; }
};

// What the disk driver wrote so far (signed 16-bit stereo, raw), from the
// frame firstFrame on.
Pcm readDiskOutput(const std::filesystem::path& file, int rate = 44100, int channels = 2,
                   std::size_t firstFrame = 0);
// A WAV file through libsndfile; nullopt when it is not one.
struct WavInfo {
    Pcm pcm;
    int format = 0; // libsndfile's SF_FORMAT_* bits
};
std::optional<WavInfo> readWav(const std::filesystem::path& file);

// RMS of each window of windowSeconds, channels together, 1.0 = full scale.
std::vector<double> windowRms(const Pcm& pcm, double windowSeconds = 0.05);
// RMS of the frames [first, first + count), 1.0 = full scale.
double rms(const Pcm& pcm, std::size_t first, std::size_t count);
// Amplitude of the hz component in the frames [first, first + count) (Goertzel,
// first channel), 1.0 = a full-scale sine.
double toneLevel(const Pcm& pcm, double hz, std::size_t first, std::size_t count);
// The first frame at or after from that starts a window louder than threshold
// RMS; nullopt when none does.
std::optional<std::size_t> firstSoundFrame(const Pcm& pcm, std::size_t from,
                                           double threshold = 0.01, double windowSeconds = 0.02);
// Samples at full scale (|s| >= 32767, or -32768).
std::size_t countClipped(const Pcm& pcm);

} // namespace testsupport
