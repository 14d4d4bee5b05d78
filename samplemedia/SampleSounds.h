#pragma once
// Tiny MIDI and WAV files made on the spot, for the sample album, the
// benchmarks and the real-audio tests. Not linked into the programs.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace samplemedia {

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

} // namespace samplemedia
