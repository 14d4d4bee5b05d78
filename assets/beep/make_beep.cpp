// Writes Beep.wav, the short tone the editor plays before a recording starts.
// Usage: make_beep <output.wav>

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

constexpr int sampleRate = 44100;     // Hz
constexpr double duration = 0.30;     // seconds
constexpr double frequency = 880.0;   // Hz
constexpr double overtone = 0.12;     // level of the octave above, for a rounder tone
constexpr double level = 0.45;        // peak, relative to full scale
constexpr double attackTime = 0.012;  // seconds
constexpr double releaseTime = 0.090; // seconds

// Raised-cosine ramps: no click at either end.
double envelope(double t) {
    if (t < attackTime) {
        return 0.5 - 0.5 * std::cos(std::numbers::pi * t / attackTime);
    }
    const double untilEnd = duration - t;
    if (untilEnd < releaseTime) {
        return 0.5 - 0.5 * std::cos(std::numbers::pi * untilEnd / releaseTime);
    }
    return 1.0;
}

std::vector<short> beepSamples() {
    const auto frames = static_cast<int>(std::lround(duration * sampleRate));
    std::vector<short> samples(static_cast<std::size_t>(frames));
    const double twoPi = 2.0 * std::numbers::pi;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const double tone =
            (std::sin(twoPi * frequency * t) + overtone * std::sin(2.0 * twoPi * frequency * t)) /
            (1.0 + overtone);
        samples[static_cast<std::size_t>(i)] =
            static_cast<short>(std::lround(32767.0 * level * envelope(t) * tone));
    }
    return samples;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.wav>\n", argv[0]);
        return 2;
    }
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "make_beep: %s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    const std::vector<short> samples = beepSamples();
    const auto count = static_cast<sf_count_t>(samples.size());
    const bool written = sf_write_short(file, samples.data(), count) == count;
    const bool closed = sf_close(file) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "make_beep: %s: could not write the sound\n", argv[1]);
        return 1;
    }
    return 0;
}
