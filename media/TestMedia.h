#pragma once
// Test media for real-audio tests of any part: tiny MIDI and WAV files made on
// the spot, SDL's file-backed audio driver set up around a test, and readings
// of what it wrote. Library target media_testkit; not linked into the programs.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace media::testkit {

// One note of a test tune; times in seconds.
struct Note {
    int key = 60; // MIDI key, 60 = middle C (261.6 Hz), 69 = A (440 Hz)
    double start = 0;
    double length = 1;
    int velocity = 100;
    int channel = 0; // 9 is the drums
};

// A format-0 Standard MIDI File at 120 beats a minute; program is the General
// MIDI instrument of every channel (0 piano, 73 flute, 80 square lead).
bool writeMidi(const std::filesystem::path& file, std::span<const Note> notes, int program = 0);
// The keys one after another, evenly over seconds.
bool writeTestMidi(const std::filesystem::path& file, std::span<const int> keys, double seconds,
                   int program = 0);
// A loud, dense tune: all 16 channels, four-note chords at full velocity, a new
// chord every eighth note, for seconds. For clipping and CPU measurements.
bool writeDenseMidi(const std::filesystem::path& file, double seconds);

// The frequency of a MIDI key in Hz.
double keyHz(int key);

// A 16-bit PCM WAV holding a sine tone.
bool writeToneWav(const std::filesystem::path& file, double hz, double seconds, int rate = 44100,
                  int channels = 1, double amplitude = 0.5);
// The same tone as raw signed 16-bit samples, the form SDL's disk driver
// captures from (SDL_DISKAUDIOFILEIN).
bool writeToneRaw(const std::filesystem::path& file, double hz, double seconds, int rate = 44100,
                  int channels = 1, double amplitude = 0.5);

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

// SDL's file-backed audio driver for the life of this object: output written
// to outputFile, capture read from inputFile (silence when empty), with delay
// milliseconds between buffers (1 to 5 runs faster than real time; a negative
// delay keeps the driver's real-time pace). Set before the media backend
// opens audio; the previous environment comes back on destruction.
class DiskAudio {
  public:
    DiskAudio(const std::filesystem::path& outputFile, const std::filesystem::path& inputFile = {},
              int delayMs = 2);
    ~DiskAudio();
    DiskAudio(const DiskAudio&) = delete;
    DiskAudio& operator=(const DiskAudio&) = delete;

    const std::filesystem::path& output() const { return output_; }
    // The output from frame firstFrame on.
    Pcm read(std::size_t firstFrame = 0) const {
        return readDiskOutput(output_, 44100, 2, firstFrame);
    }
    std::size_t framesWritten() const; // from the file's size, cheaply
    // Waits until the output holds at least frames frames; false on timeout.
    bool waitForFrames(std::size_t frames,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    // Reads the output from firstFrame on until test(pcm) holds; that reading,
    // or nullopt on timeout.
    std::optional<Pcm> waitFor(const std::function<bool(const Pcm&)>& test,
                               std::size_t firstFrame = 0,
                               std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

  private:
    std::filesystem::path output_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace media::testkit
