#include "video/SoundTrack.h"

#include "video/Mp4Writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fluidsynth.h>
#include <fstream>
#include <iterator>
#include <sndfile.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace video {
namespace {

constexpr float kCeiling = 0.97f; // the limiter's peak, below full scale
// Gain recovers by this factor per sample after a peak: about 100 ms to recover.
const float kRelease = std::exp(-1.0f / (0.1f * kAudioRate));

std::uint32_t bigEndian(const unsigned char* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

// A Standard MIDI File whose header and track chunks are whole. FluidSynth
// takes any file that starts with "MThd" and plays a broken one as silence,
// with nothing to tell the user.
bool wholeMidiFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < 14 || std::memcmp(bytes.data(), "MThd", 4) != 0) return false;
    const std::uint32_t headerLength = bigEndian(&bytes[4], 4);
    const std::uint32_t tracks = bigEndian(&bytes[10], 2);
    if (headerLength < 6 || bigEndian(&bytes[8], 2) > 2 || tracks == 0) return false;
    std::size_t at = 8 + std::size_t(headerLength);
    std::uint32_t found = 0;
    while (at + 8 <= bytes.size()) {
        const std::size_t length = bigEndian(&bytes[at + 4], 4);
        if (length > bytes.size() - at - 8) return false;
        if (std::memcmp(&bytes[at], "MTrk", 4) == 0) ++found;
        at += 8 + length;
    }
    return found >= 1;
}

} // namespace

// One tune at a time, as the viewer's alias "ongaku": a MIDI player on a
// synthesizer that keeps the SoundFont loaded across tunes.
struct SoundTrack::Tune {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    bool fontLoaded = false;

    Tune(const std::filesystem::path& soundFont, float gain) {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
            fluid_set_log_function(level, nullptr, nullptr);
        settings = new_fluid_settings();
        fluid_settings_setnum(settings, "synth.sample-rate", kAudioRate);
        fluid_settings_setnum(settings, "synth.gain", gain);
        // The player advances with the samples rendered, not with the clock.
        fluid_settings_setstr(settings, "player.timing-source", "sample");
        fluid_settings_setint(settings, "synth.lock-memory", 0);
        synth = new_fluid_synth(settings);
        fontLoaded = synth && fluid_synth_sfload(synth, soundFont.c_str(), 1) != FLUID_FAILED;
    }
    ~Tune() {
        stop();
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
    bool start(const std::string& file) {
        stop();
        if (!fontLoaded || !wholeMidiFile(file)) return false;
        player = new_fluid_player(synth);
        if (!player || fluid_player_add(player, file.c_str()) != FLUID_OK ||
            fluid_player_play(player) != FLUID_OK) {
            stop();
            return false;
        }
        return true;
    }
    void stop() {
        if (!player) return;
        fluid_player_stop(player);
        delete_fluid_player(player);
        player = nullptr;
        fluid_synth_system_reset(synth);
    }
    bool playing() const {
        return player && fluid_player_get_status(player) == FLUID_PLAYER_PLAYING;
    }
    // Like the viewer's player, the tune ends when its last event has played.
    void render(float* left, float* right, int frames) {
        if (player && !playing()) stop();
        if (!player) {
            std::fill_n(left, frames, 0.f);
            std::fill_n(right, frames, 0.f);
            return;
        }
        fluid_synth_write_float(synth, frames, left, 0, 1, right, 0, 1);
    }
};

// The page's sound, read in chunks and resampled to the video's rate.
struct SoundTrack::Sound {
    SNDFILE* file = nullptr;
    SF_INFO info{};
    SwrContext* resampler = nullptr;
    bool drained = false;
    std::vector<float> input;       // interleaved stereo at the file's rate
    std::vector<float> left, right; // resampled, not yet used
    std::size_t used = 0;

    ~Sound() { close(); }
    void close() {
        if (file) sf_close(file);
        file = nullptr;
        swr_free(&resampler);
        left.clear();
        right.clear();
        used = 0;
        drained = false;
    }
    bool open(const std::string& path) {
        close();
        file = sf_open(path.c_str(), SFM_READ, &info);
        if (!file || info.channels <= 0 || info.samplerate <= 0) {
            close();
            return false;
        }
        AVChannelLayout stereo;
        av_channel_layout_default(&stereo, 2);
        if (swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_FLTP, kAudioRate, &stereo,
                                AV_SAMPLE_FMT_FLT, info.samplerate, 0, nullptr) < 0 ||
            swr_init(resampler) < 0) {
            close();
            return false;
        }
        return true;
    }
    bool active() const { return file != nullptr; }

    // Reads and resamples until frames samples are ready or the sound ends.
    void fill(std::size_t frames) {
        constexpr int kReadFrames = 4096;
        while (left.size() - used < frames && !drained) {
            std::vector<float> raw(std::size_t(kReadFrames) * info.channels);
            const sf_count_t got = sf_readf_float(file, raw.data(), kReadFrames);
            input.resize(std::size_t(got) * 2);
            for (sf_count_t i = 0; i < got; ++i) {
                const float* s = &raw[std::size_t(i) * info.channels];
                input[2 * i] = s[0];
                input[2 * i + 1] = info.channels > 1 ? s[1] : s[0];
            }
            const int room = swr_get_out_samples(resampler, int(got)) + 16;
            compact();
            const std::size_t at = left.size();
            left.resize(at + room);
            right.resize(at + room);
            std::uint8_t* out[2] = {reinterpret_cast<std::uint8_t*>(left.data() + at),
                                    reinterpret_cast<std::uint8_t*>(right.data() + at)};
            const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(input.data())};
            const int made = swr_convert(resampler, out, room, got > 0 ? in : nullptr, int(got));
            left.resize(at + std::max(made, 0));
            right.resize(at + std::max(made, 0));
            if (got <= 0 && made <= 0) drained = true;
        }
    }
    void compact() {
        left.erase(left.begin(), left.begin() + std::ptrdiff_t(used));
        right.erase(right.begin(), right.begin() + std::ptrdiff_t(used));
        used = 0;
    }
    void mixInto(float* outLeft, float* outRight, int frames) {
        if (!active()) return;
        fill(std::size_t(frames));
        const std::size_t n = std::min<std::size_t>(frames, left.size() - used);
        for (std::size_t i = 0; i < n; ++i) {
            outLeft[i] += left[used + i];
            outRight[i] += right[used + i];
        }
        used += n;
        if (drained && used >= left.size()) close();
    }
};

SoundTrack::SoundTrack(std::optional<std::filesystem::path> soundFont, float tuneGain, Warn warn)
    : sound_(std::make_unique<Sound>()), warn_(std::move(warn)) {
    if (soundFont) tune_ = std::make_unique<Tune>(*soundFont, tuneGain);
}

SoundTrack::~SoundTrack() = default;

void SoundTrack::warnOnce(const std::string& name, const std::string& text) {
    if (std::find(warned_.begin(), warned_.end(), name) != warned_.end()) return;
    warned_.push_back(name);
    if (warn_) warn_(text);
}

void SoundTrack::beginPage(const PagePlan& plan) {
    const core::MusicDecision d = plan.music;
    if ((d == core::MusicDecision::unload || d == core::MusicDecision::unloadThenPlay) && tune_)
        tune_->stop();
    if (d == core::MusicDecision::play || d == core::MusicDecision::unloadThenPlay) {
        if (!tune_) {
            warnOnce("\n", "General MIDI の SoundFont が見つかりません。曲は無音にします。");
        } else if (!tune_->fontLoaded) {
            warnOnce("\n", "SoundFont を読み込めません。曲は無音にします。");
        } else if (!plan.tuneName.empty() &&
                   (plan.tuneFile.empty() || !tune_->start(plan.tuneFile))) {
            warnOnce(plan.tuneName,
                     "曲ファイル「" + plan.tuneName + "」を再生できません。無音にします。");
        }
    }
    tuneStopsAtEnd_ = plan.tuneStopsAtEnd;
    // The previous page's sound stops; this page's starts at once.
    sound_->close();
    if (!plan.soundFile.empty() && !sound_->open(plan.soundFile))
        warnOnce(plan.soundName,
                 "音声ファイル「" + plan.soundName + "」を再生できません。無音にします。");
}

bool SoundTrack::playing() const {
    return (tune_ && tune_->playing()) || sound_->active();
}

void SoundTrack::render(float* left, float* right, int frames, std::int64_t samplesLeftInPage) {
    if (tune_) {
        tune_->render(left, right, frames);
        if (tuneStopsAtEnd_) {
            // The last kFadeSamples of the page ramp down to silence.
            for (int i = 0; i < frames; ++i) {
                const std::int64_t left_ = samplesLeftInPage - i;
                if (left_ < kFadeSamples) {
                    const float g = std::max<float>(0, float(left_ - 1) / kFadeSamples);
                    left[i] *= g;
                    right[i] *= g;
                }
            }
        }
    } else {
        std::fill_n(left, frames, 0.f);
        std::fill_n(right, frames, 0.f);
    }
    sound_->mixInto(left, right, frames);
    for (int i = 0; i < frames; ++i) {
        const float peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
        limiterGain_ = std::min(1.f, 1.f - (1.f - limiterGain_) * kRelease);
        if (peak * limiterGain_ > kCeiling) limiterGain_ = kCeiling / peak;
        left[i] *= limiterGain_;
        right[i] *= limiterGain_;
    }
}

} // namespace video
