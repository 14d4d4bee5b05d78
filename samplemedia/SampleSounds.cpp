/*
 * Writes test sounds. Note lists become Standard MIDI Files built byte by byte, and sine tones
 * become 16-bit WAV files through libsndfile or headerless sample files. writeMidi, writeTestMidi
 * and writeDenseMidi each turn their input into Note values and hand them to writeSmf. writeSmf
 * adds per-channel set-up events, sorts everything by tick, encodes delta times and wraps the
 * track in its header. writeToneWav and writeToneRaw share the interleaved samples that sine
 * computes.
 */
#include "samplemedia/SampleSounds.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <numbers>

namespace samplemedia {

namespace fs = std::filesystem;

namespace {

// Ticks per quarter note, written into the header's division field.
constexpr int kTicksPerBeat = 480;
// Two beats a second at 120 beats a minute, so 480 × 2; 0.25 s becomes 240 ticks.
constexpr int kTicksPerSecond = 960; // at the default 120 beats a minute

// One MIDI message at an absolute tick; writeSmf later turns the ticks into deltas.
struct Event {
    long tick;
    int order; // at one tick: set-up, then note-offs, then note-ons
    std::vector<unsigned char> bytes;
};

// Encodes a MIDI variable-length quantity: seven bits per byte, most significant group first, with
// the top bit set on every byte but the last. The groups are gathered low to high in buf, then
// emitted in reverse. 200 is stored as 0x48 then 0x81 and written as 0x81 0x48; 0 gives the single
// byte 0x00.
void putVarLen(std::vector<unsigned char>& out, unsigned long value) {
    std::array<unsigned char, 5> buf{};
    int n = 0;
    buf[n++] = value & 0x7f;
    while ((value >>= 7) != 0)
        buf[n++] = static_cast<unsigned char>(0x80 | (value & 0x7f));
    while (n > 0)
        out.push_back(buf[--n]);
}

// Writes value big-endian in exactly `bytes` bytes; putBig(out, 6, 4) appends 00 00 00 06.
void putBig(std::vector<unsigned char>& out, unsigned long value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back((value >> (8 * i)) & 0xff);
}

// Rounds to the nearest tick, so float starts such as 0.1 × 3 still land on a whole tick.
long ticks(double seconds) {
    return std::lround(seconds * kTicksPerSecond);
}

bool writeSmf(const fs::path& file, std::span<const Note> notes,
              const std::function<int(int)>& programOf, int channelVolume) {
    std::vector<Event> events;
    std::array<bool, 16> used{};
    // The channel is masked to 0..15, so at() cannot throw.
    for (const auto& n : notes)
        used.at(n.channel & 15) = true;
    for (int ch = 0; ch < 16; ++ch) {
        if (!used[ch]) continue;
        const auto status = static_cast<unsigned char>(ch);
        // Controller 7 (channel volume) at tick 0 with order 0, so it precedes every note on that
        // channel.
        events.push_back({0,
                          0,
                          {static_cast<unsigned char>(0xB0 | status), 7,
                           static_cast<unsigned char>(channelVolume)}});
        // Channel 9 is the drum channel and gets no program change.
        if (ch != 9)
            events.push_back({0,
                              0,
                              {static_cast<unsigned char>(0xC0 | status),
                               static_cast<unsigned char>(programOf(ch) & 0x7f)}});
    }
    for (const auto& n : notes) {
        const auto ch = static_cast<unsigned char>(n.channel & 15);
        const auto key = static_cast<unsigned char>(n.key & 0x7f);
        // Velocity is kept at 1 or more because a note-on with velocity 0 is read as a note-off.
        events.push_back({ticks(n.start),
                          2,
                          {static_cast<unsigned char>(0x90 | ch), key,
                           static_cast<unsigned char>(std::clamp(n.velocity, 1, 127))}});
        // The note-off has order 1. When a note ends on the tick where a note of the same key
        // starts, the off is sent first and does not cut the new note.
        events.push_back(
            {ticks(n.start + n.length), 1, {static_cast<unsigned char>(0x80 | ch), key, 0}});
    }
    // A stable sort keeps events of equal tick and order in the order they were pushed, so each
    // channel's volume stays before its program change.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });

    std::vector<unsigned char> track;
    // A zero delta and the set-tempo meta event come ahead of every other event.
    putVarLen(track, 0); // tempo: 500000 us a beat
    track.insert(track.end(), {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
    long last = 0;
    for (const auto& e : events) {
        // Each delta is the distance from the previous event; the sort keeps it non-negative.
        putVarLen(track, static_cast<unsigned long>(e.tick - last));
        last = e.tick;
        track.insert(track.end(), e.bytes.begin(), e.bytes.end());
    }
    // The end-of-track meta event that closes every track.
    putVarLen(track, 0);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    std::vector<unsigned char> smf{'M', 'T', 'h', 'd'};
    putBig(smf, 6, 4);
    putBig(smf, 0, 2); // format 0
    putBig(smf, 1, 2); // one track
    putBig(smf, kTicksPerBeat, 2);
    smf.insert(smf.end(), {'M', 'T', 'r', 'k'});
    // The track chunk's length, counted after every event has been encoded.
    putBig(smf, track.size(), 4);
    smf.insert(smf.end(), track.begin(), track.end());

    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(smf.data()), static_cast<std::streamsize>(smf.size()));
    // Success is the stream's state after the write; the file closes when out leaves scope.
    return static_cast<bool>(out);
}

// Builds interleaved frames, each repeating one value on every channel, scaled to the 16-bit
// range. Amplitude 0.5 gives a peak of 16384, and 0.1 s at 44100 Hz gives 4410 frames.
std::vector<std::int16_t> sine(double hz, double seconds, int rate, int channels,
                               double amplitude) {
    const auto frames = static_cast<std::size_t>(std::lround(seconds * rate));
    std::vector<std::int16_t> samples;
    samples.reserve(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / rate);
        for (int c = 0; c < channels; ++c)
            samples.push_back(static_cast<std::int16_t>(std::lround(v * 32767)));
    }
    return samples;
}

} // namespace

bool writeMidi(const fs::path& file, std::span<const Note> notes, int program) {
    // Every channel gets the same program and volume 100.
    return writeSmf(
        file, notes, [program](int) { return program; }, 100);
}

bool writeTestMidi(const fs::path& file, std::span<const int> keys, double seconds, int program) {
    std::vector<Note> notes;
    // Splits the time evenly: three keys over 1.5 s start at 0, 0.5 and 1.0, each lasting 0.5 s,
    // on channel 0 at velocity 100. With no keys the file holds only the tempo and the end of
    // track.
    const double each = keys.empty() ? seconds : seconds / double(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        notes.push_back({keys[i], each * double(i), each, 100, 0});
    return writeMidi(file, notes, program);
}

bool writeDenseMidi(const fs::path& file, double seconds) {
    // A busy band arrangement, louder than most real tunes: drums in eighths,
    // bass, piano, guitar and brass chords on every beat, string and choir
    // pads, organ, a lead and a counter melody; about 25 notes sound at once.
    struct Part {
        int channel, program;
        std::vector<int> chord; // intervals over the part's root
        int octave;             // root key of the part
        double every;           // seconds between strokes
        double hold;            // seconds a stroke sounds
    };
    const std::vector<Part> parts{
        {1, 33, {0}, 36, 0.25, 0.25},           // bass
        {2, 0, {0, 4, 7, 12}, 60, 0.5, 0.5},    // piano
        {3, 48, {0, 7, 12, 16}, 48, 2.0, 2.0},  // strings
        {4, 61, {0, 4, 7}, 60, 1.0, 0.25},      // brass
        {5, 16, {0, 7, 12}, 48, 2.0, 2.0},      // organ
        {6, 29, {0, 7, 12, 16}, 48, 0.5, 0.25}, // guitar
        {7, 81, {12}, 72, 0.25, 0.25},          // lead
        {8, 73, {7}, 72, 0.5, 0.5},             // counter melody
        {10, 52, {0, 4, 7}, 60, 2.0, 2.0},      // choir
    };
    static constexpr std::array<int, 8> progression{0, 5, 7, 3, 0, 9, 5, 7}; // roots, a bar each
    static constexpr std::array<int, 8> tune{0, 2, 4, 7, 9, 7, 4, 2};        // lead figure
    std::vector<Note> notes;
    for (const auto& p : parts) {
        int stroke = 0;
        // Strokes repeat every p.every seconds while a stroke still fits. The 1e-9 slack keeps a
        // last stroke whose summed float steps land just past seconds.
        for (double t = 0; t + p.every <= seconds + 1e-9; t += p.every, ++stroke) {
            // A bar is 2 s (four beats at 120 a minute), so t / 2 picks the root from progression,
            // repeating after eight bars.
            const int root = p.octave + progression[static_cast<std::size_t>(t / 2.0) % 8];
            // Single-note parts walk the tune figure stroke by stroke; chord parts keep figure 0.
            // For the lead at t = 0.75 s (stroke 3) this is root 72, plus interval 12, plus
            // tune[3] 7, giving key 91.
            const int figure = p.chord.size() == 1 ? tune[stroke % 8] : 0;
            for (int interval : p.chord)
                notes.push_back({root + interval + figure, t, p.hold, 100, p.channel});
        }
    }
    // Drums on channel 9 every 0.25 s: a hi-hat on each step, a snare on the third of every four
    // steps and a kick on the others, plus a crash every sixteen steps.
    for (double t = 0; t + 0.25 <= seconds + 1e-9; t += 0.25) {
        // The step index is rounded, so float drift in t cannot shift the pattern.
        const int beat = static_cast<int>(t / 0.25 + 0.5);
        notes.push_back({42, t, 0.25, 100, 9});                      // hi-hat
        notes.push_back({beat % 4 == 2 ? 38 : 36, t, 0.25, 100, 9}); // snare, kick
        if (beat % 16 == 0) notes.push_back({49, t, 0.25, 100, 9});  // crash
    }
    // Channels without a part keep program 0.
    std::array<int, 16> programs{};
    for (const auto& p : parts)
        programs.at(p.channel) = p.program;
    return writeSmf(
        file, notes, [&](int ch) { return programs.at(ch); }, 100);
}

double keyHz(int key) {
    // Equal temperament from key 69 at 440 Hz: key 81 gives 880 Hz and key 57 gives 220 Hz.
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

bool writeToneWav(const fs::path& file, double hz, double seconds, int rate, int channels,
                  double amplitude) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!out) return false;
    const auto samples = sine(hz, seconds, rate, channels, amplitude);
    const auto count = static_cast<sf_count_t>(samples.size());
    // sf_write_short counts samples across all channels, which is the vector's size. A short write
    // or a failing close both return false.
    const bool written = sf_write_short(out, samples.data(), count) == count;
    return sf_close(out) == 0 && written;
}

bool writeToneRaw(const fs::path& file, double hz, double seconds, int rate, int channels,
                  double amplitude) {
    const auto samples = sine(hz, seconds, rate, channels, amplitude);
    // The samples go out in the machine's byte order with no header.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t)));
    return static_cast<bool>(out);
}

} // namespace samplemedia
