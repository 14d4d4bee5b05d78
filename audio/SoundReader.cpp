/*
 * Plays a page's sound offline. The media layer admits the file, libsndfile reads the admitted
 * bytes from memory through the callbacks below, and libswresample turns them into planar stereo
 * float at the output rate. soundSeconds opens the sound only to read its frame count and rate.
 * SoundReader keeps a State that owns the decoder, the resampler and the buffers. Each mixInto
 * tops those buffers up through fill, adds them to the caller's, and closes the reader once the
 * resampler is drained and every sample has been used.
 */
#include "audio/SoundReader.h"

#include "media/MediaFiles.h"

#include <algorithm>
#include <cstring>
#include <sndfile.h>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace audio {
namespace {

// libsndfile reading a file held in memory.
struct Memory {
    // The bytes live here, so the SNDFILE reading them through memoryIo must not outlive this
    // Memory; State holds both and closes the file in its destructor before its members go.
    std::vector<unsigned char> bytes;
    sf_count_t at = 0;

    static sf_count_t length(void* self) {
        return sf_count_t(static_cast<Memory*>(self)->bytes.size());
    }
    static sf_count_t seek(sf_count_t offset, int whence, void* self) {
        Memory& m = *static_cast<Memory*>(self);
        // Any other whence, SEEK_SET among them, counts from 0; seek(-4, SEEK_END) over 100 bytes
        // leaves at at 96.
        const sf_count_t base = whence == SEEK_CUR ? m.at : whence == SEEK_END ? length(self) : 0;
        m.at = std::clamp<sf_count_t>(base + offset, 0, length(self));
        return m.at;
    }
    static sf_count_t read(void* out, sf_count_t count, void* self) {
        Memory& m = *static_cast<Memory*>(self);
        // The count is clamped to the bytes left, so a read at the end returns 0 and never copies
        // past the buffer.
        const sf_count_t n = std::clamp<sf_count_t>(count, 0, length(self) - m.at);
        std::memcpy(out, m.bytes.data() + m.at, std::size_t(n));
        m.at += n;
        return n;
    }
    // The handle is opened only for reading, so writing takes nothing.
    static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell(void* self) { return static_cast<Memory*>(self)->at; }
};

SF_VIRTUAL_IO memoryIo = {Memory::length, Memory::seek, Memory::read, Memory::write, Memory::tell};

// The admitted sound opened by libsndfile; null with why when it cannot be.
SNDFILE* openSound(const std::filesystem::path& file, int outputRate, Memory& memory, SF_INFO& info,
                   std::string* why) {
    media::AdmittedFile sound = media::admitMediaFile(file, media::MediaKind::sound, outputRate);
    if (!sound.ok()) {
        if (why) *why = sound.why;
        return nullptr;
    }
    memory.bytes = std::move(sound.bytes);
    memory.at = 0;
    info = {};
    SNDFILE* f = sf_open_virtual(&memoryIo, SFM_READ, &info, &memory);
    // A header giving no channels or a zero rate is refused here, because fill steps through
    // frames by the channel count and soundSeconds divides by the rate.
    if (f && (info.channels <= 0 || info.samplerate <= 0)) {
        sf_close(f);
        f = nullptr;
    }
    // This one message covers both a failed sf_open_virtual and a sound refused by the check
    // above.
    if (!f && why) *why = "音声の形式が読めません";
    return f;
}

} // namespace

std::optional<double> soundSeconds(const std::filesystem::path& file, int outputRate,
                                   std::string* why) {
    Memory memory;
    SF_INFO info{};
    SNDFILE* f = openSound(file, outputRate, memory, info, why);
    if (!f) return std::nullopt;
    sf_close(f);
    // libsndfile counts frames: one sample of every channel.
    return double(info.frames) / info.samplerate;
}

struct SoundReader::State {
    Memory memory;
    SNDFILE* file = nullptr;
    SF_INFO info{};
    SwrContext* resampler = nullptr;
    bool drained = false;
    std::vector<float> input;       // interleaved stereo at the file's rate
    std::vector<float> left, right; // resampled, not yet used
    // Samples at the front of left and right that have already been mixed; compact drops them.
    std::size_t used = 0;

    ~State() {
        if (file) sf_close(file);
        swr_free(&resampler);
    }

    // Reads and resamples until frames samples are ready or the sound ends.
    void fill(std::size_t frames) {
        constexpr int kReadFrames = 4096;
        // For example, asked for 512 with 100 unused samples left, it reads 4096-frame chunks
        // until at least 512 are ready.
        while (left.size() - used < frames && !drained) {
            std::vector<float> raw(std::size_t(kReadFrames) * info.channels);
            const sf_count_t got = sf_readf_float(file, raw.data(), kReadFrames);
            input.resize(std::size_t(got) * 2);
            for (sf_count_t i = 0; i < got; ++i) {
                const float* s = &raw[std::size_t(i) * info.channels];
                input[2 * i] = s[0];
                // A mono sound is copied to both sides; channels past the second are ignored.
                input[2 * i + 1] = info.channels > 1 ? s[1] : s[0];
            }
            // swr's estimate of the output for got input frames, with 16 to spare.
            const int room = swr_get_out_samples(resampler, int(got)) + 16;
            // Compacting must come before at is taken, since it shifts the samples that are still
            // unused to the front.
            compact();
            const std::size_t at = left.size();
            left.resize(at + room);
            right.resize(at + room);
            std::uint8_t* out[2] = {reinterpret_cast<std::uint8_t*>(left.data() + at),
                                    reinterpret_cast<std::uint8_t*>(right.data() + at)};
            const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(input.data())};
            // Once the file gives no more frames, a null input flushes the samples the resampler
            // still holds.
            const int made = swr_convert(resampler, out, room, got > 0 ? in : nullptr, int(got));
            left.resize(at + std::max(made, 0));
            right.resize(at + std::max(made, 0));
            // It is drained only when the file and the flush both gave nothing; a flush that still
            // gives samples goes round again.
            if (got <= 0 && made <= 0) drained = true;
        }
    }
    void compact() {
        left.erase(left.begin(), left.begin() + std::ptrdiff_t(used));
        right.erase(right.begin(), right.begin() + std::ptrdiff_t(used));
        used = 0;
    }
};

SoundReader::SoundReader(int outputRate) : outputRate_(outputRate) {}
SoundReader::~SoundReader() = default;

bool SoundReader::open(const std::filesystem::path& file, std::string* why) {
    // Closing first means a failed open leaves the reader inactive, not still playing the previous
    // sound.
    close();
    auto state = std::make_unique<State>();
    state->file = openSound(file, outputRate_, state->memory, state->info, why);
    if (!state->file) return false;
    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, 2);
    // The input is interleaved float at the file's rate and the output is planar float at
    // outputRate, one plane each for left and right.
    if (swr_alloc_set_opts2(&state->resampler, &stereo, AV_SAMPLE_FMT_FLTP, outputRate_, &stereo,
                            AV_SAMPLE_FMT_FLT, state->info.samplerate, 0, nullptr) < 0 ||
        swr_init(state->resampler) < 0) {
        if (why) *why = "音声を変換できません";
        // The local state is dropped here, which closes the file and frees the resampler.
        return false;
    }
    state_ = std::move(state);
    return true;
}

void SoundReader::close() {
    state_.reset();
}

bool SoundReader::active() const {
    return state_ != nullptr;
}

// It adds rather than overwrites, so the sound mixes over whatever the buffers already hold.
void SoundReader::mixInto(float* left, float* right, int frames) {
    if (!state_) return;
    State& s = *state_;
    s.fill(std::size_t(frames));
    // Near the end n can be smaller than frames; the caller's remaining frames are left as they
    // were.
    const std::size_t n = std::min<std::size_t>(frames, s.left.size() - s.used);
    for (std::size_t i = 0; i < n; ++i) {
        left[i] += s.left[s.used + i];
        right[i] += s.right[s.used + i];
    }
    s.used += n;
    // Closing here turns active() false once the last sample has been mixed.
    if (s.drained && s.used >= s.left.size()) close();
}

} // namespace audio
