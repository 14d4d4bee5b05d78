/*
 * Turns raw disk-driver output or a WAV file into a Pcm of interleaved 16-bit samples, and then
 * measures that Pcm by frame index. rms is the base measure: windowRms and firstSoundFrame step
 * through fixed windows and call it for each one, while toneLevel runs a Goertzel filter over the
 * first channel only. Every sample is divided by 32768, so full scale reads as 1.0.
 */
#include "tests/support/ToneMeasure.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

namespace testsupport {

namespace fs = std::filesystem;

// The file may still be growing while it is read, so its size is taken once and only whole frames
// up to that size are kept.
Pcm readDiskOutput(const fs::path& file, int rate, int channels, std::size_t firstFrame) {
    Pcm pcm;
    pcm.rate = rate;
    pcm.channels = channels;
    std::ifstream in(file, std::ios::binary);
    if (!in) return pcm;
    in.seekg(0, std::ios::end);
    const auto frameBytes = sizeof(std::int16_t) * static_cast<std::size_t>(channels);
    const auto size = static_cast<std::size_t>(in.tellg());
    const auto skip = firstFrame * frameBytes;
    // A file no larger than the skipped frames gives an empty Pcm that still carries the requested
    // rate and channels.
    if (size <= skip) return pcm;
    // Example: 10 bytes after the skip, in stereo with 4-byte frames, give 2 frames, which is 4
    // samples; the last 2 bytes are dropped.
    pcm.samples.resize((size - skip) / frameBytes * channels); // whole frames only: the file grows
    in.seekg(static_cast<std::streamoff>(skip));
    in.read(reinterpret_cast<char*>(pcm.samples.data()),
            static_cast<std::streamsize>(pcm.samples.size() * sizeof(std::int16_t)));
    // The read can come back short, so the vector is trimmed to the whole frames that gcount
    // actually delivered.
    pcm.samples.resize(static_cast<std::size_t>(in.gcount()) / frameBytes * channels);
    return pcm;
}

std::optional<WavInfo> readWav(const fs::path& file) {
    SF_INFO info{};
    SNDFILE* in = sf_open(file.c_str(), SFM_READ, &info);
    if (!in) return std::nullopt;
    WavInfo wav;
    wav.format = info.format;
    wav.pcm.rate = info.samplerate;
    wav.pcm.channels = info.channels;
    wav.pcm.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    const auto got =
        sf_read_short(in, wav.pcm.samples.data(), static_cast<sf_count_t>(wav.pcm.samples.size()));
    // sf_read_short converts any sample format to 16-bit and returns the number of items it read;
    // a negative result is clamped so the vector ends up empty.
    wav.pcm.samples.resize(static_cast<std::size_t>(std::max<sf_count_t>(got, 0)));
    sf_close(in);
    return wav;
}

double rms(const Pcm& pcm, std::size_t first, std::size_t count) {
    // A range that runs past the end is shortened to the end, and a range that starts at or past
    // the end gives 0.
    const auto end = std::min(pcm.frames(), first + count);
    if (first >= end) return 0;
    double sum = 0;
    for (auto i = first * pcm.channels; i < end * pcm.channels; ++i) {
        const double v = pcm.samples[i] / 32768.0;
        sum += v * v;
    }
    // The mean covers every channel's sample in the range, so a mono and a stereo copy of the same
    // signal read the same.
    return std::sqrt(sum / double((end - first) * pcm.channels));
}

std::vector<double> windowRms(const Pcm& pcm, double windowSeconds) {
    // A window is at least one frame long; 0.05 s at 48000 Hz gives 2400 frames. A partial window
    // left at the end is not measured.
    const auto window = std::max<std::size_t>(1, std::lround(windowSeconds * pcm.rate));
    std::vector<double> out;
    for (std::size_t f = 0; f + window <= pcm.frames(); f += window)
        out.push_back(rms(pcm, f, window));
    return out;
}

double toneLevel(const Pcm& pcm, double hz, std::size_t first, std::size_t count) {
    const auto end = std::min(pcm.frames(), first + count);
    if (first >= end || pcm.rate <= 0) return 0;
    // This is the Goertzel coefficient for hz. It reads the first channel only, stepping by
    // channels through the interleaved samples.
    const double w = 2 * std::numbers::pi * hz / pcm.rate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (auto f = first; f < end; ++f) {
        const double s = pcm.samples[f * pcm.channels] / 32768.0 + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    // The power is the squared magnitude of the hz bin. Taking 2·√power/N turns it into an
    // amplitude, so a full-scale sine over whole periods reads close to 1.
    return 2 * std::sqrt(std::max(power, 0.0)) / double(end - first);
}

std::optional<std::size_t> firstSoundFrame(const Pcm& pcm, std::size_t from, double threshold,
                                           double windowSeconds) {
    const auto window = std::max<std::size_t>(1, std::lround(windowSeconds * pcm.rate));
    // Windows start at from, not on a fixed grid. The returned frame is the start of the first
    // loud window, so it is only as precise as the window length.
    for (auto f = from; f + window <= pcm.frames(); f += window)
        if (rms(pcm, f, window) > threshold) return f;
    return std::nullopt;
}

// Both 32767 and -32768 count as clipped.
std::size_t countClipped(const Pcm& pcm) {
    return static_cast<std::size_t>(
        std::count_if(pcm.samples.begin(), pcm.samples.end(),
                      [](std::int16_t s) { return s >= 32767 || s == -32768; }));
}

} // namespace testsupport
