#include "media/SdlMedia.h"

#include "media/LazyLibraries.h"
#include "media/MediaFiles.h"
#include "media/RecordingSpool.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace media {

namespace fs = std::filesystem;

namespace {

Result done() {
    return {};
}
Result fail(ResultCode code, std::string reason) {
    return {code, std::move(reason)};
}

// The audio functions. Called only where the output is ready, which it never
// is when a library is missing (AudioOutput::ready).
const AudioLibraries& lib() {
    return *audioLibraries();
}

Result noAudio() {
    return audioLibraries() ? fail(NoAudio, "no sound output")
                            : fail(NoAudio, "no sound output: " + audioLibrariesError());
}

// A media file the admission rule refused, as a command's result.
Result refused(const AdmittedFile& file, const std::string& path) {
    switch (file.refusal) {
    case Refusal::none:
        break;
    case Refusal::missing:
    case Refusal::notRegular:
        return fail(NoSuchFile, "no such file: " + path);
    case Refusal::unreadable:
        return fail(NoSuchFile, "cannot read: " + path);
    case Refusal::tooLarge:
        return fail(PlayFailed, "too large: " + path);
    case Refusal::wrongType:
    case Refusal::unplayable:
        return fail(WrongFileType, "not a playable file of its kind: " + path);
    }
    return done();
}

// Set on the audio thread when a tune ends by itself; read on the caller's.
std::atomic<bool> tuneFinished{false};
void onTuneFinished() {
    tuneFinished.store(true);
}

extern "C" void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// ALSA reports every card it fails to find on stderr; on a machine without
// sound that is a wall of text at each start. SDL loads the same library by
// the same name, so the handler set here is the one it meets.
void silenceAlsa() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    static void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa) return;
    auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler) setHandler(&quietAlsa);
}

} // namespace

// The sound output: SDL audio, the SoundFont and the mixer, opened on first
// use and closed in reverse order. When the default driver opens nothing (no
// sound card), the dummy driver takes its place so every command still works,
// silently.
class AudioOutput {
  public:
    explicit AudioOutput(std::vector<fs::path> soundFonts) : soundFonts_(std::move(soundFonts)) {}
    ~AudioOutput() {
        if (mixerOpen_) {
            lib().Mix_HookMusicFinished(nullptr);
            lib().Mix_CloseAudio();
        }
        if (mixInit_) lib().Mix_Quit();
        if (sdlAudio_) lib().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (forcedDummy_) lib().SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    }

    bool ready() {
        if (tried_) return mixerOpen_;
        tried_ = true;
        if (!audioLibraries()) return false;
        soundFont_ = findSoundFont(soundFonts_.empty() ? soundFontCandidates() : soundFonts_);
        // Set before the mixer opens: FluidSynth reads it when a tune loads,
        // and without it Debian's build falls back to a font of its own choice.
        if (soundFont_) lib().Mix_SetSoundFonts(soundFont_->c_str());
        mixInit_ = lib().Mix_Init(MIX_INIT_MID) != 0;
        silenceAlsa();

        if (lib().SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            sdlAudio_ = true;
            mixerOpen_ = openMixer();
            if (!mixerOpen_) {
                lib().SDL_QuitSubSystem(SDL_INIT_AUDIO);
                sdlAudio_ = false;
            }
        }
        if (!mixerOpen_) {
            lib().SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
            forcedDummy_ = true;
            if (lib().SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
                sdlAudio_ = true;
                mixerOpen_ = openMixer();
            }
        }
        if (mixerOpen_) {
            lib().Mix_VolumeMusic(kMusicVolume);
            lib().Mix_HookMusicFinished(onTuneFinished);
        }
        return mixerOpen_;
    }

    bool hasSoundFont() const { return soundFont_.has_value(); }
    int rate() const { return rate_; }
    std::string driver() const {
        const char* name = sdlAudio_ ? lib().SDL_GetCurrentAudioDriver() : nullptr;
        return name ? name : "";
    }
    // The dummy driver stands for "no sound device": it has no microphone.
    bool canCapture() const { return mixerOpen_ && driver() != "dummy"; }
    // How long a buffer takes to play, for waits that must outlast the output.
    std::chrono::milliseconds bufferTime() const {
        return std::chrono::milliseconds(1 + 1000 * frames_ / (rate_ > 0 ? rate_ : kOutputRate));
    }

  private:
    bool openMixer() {
        if (lib().Mix_OpenAudioDevice(kOutputRate, AUDIO_S16SYS, 2, kOutputFrames, nullptr,
                                      SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) != 0)
            return false;
        Uint16 format = 0;
        int channels = 0;
        lib().Mix_QuerySpec(&rate_, &format, &channels);
        frames_ = kOutputFrames;
        return true;
    }

    bool tried_ = false;
    bool mixInit_ = false;
    bool sdlAudio_ = false;
    bool forcedDummy_ = false;
    bool mixerOpen_ = false;
    int rate_ = kOutputRate;
    int frames_ = kOutputFrames;
    std::vector<fs::path> soundFonts_;
    std::optional<fs::path> soundFont_;
};

// A tune device. The file's bytes are kept so that a tune that has ended can
// be loaded again: the mixer would resume a halted tune where it halted.
struct Tune {
    enum class State { Loaded, Playing, Paused, Ended };
    std::vector<unsigned char> midi;
    Mix_Music* music = nullptr;
    State state = State::Loaded;

    ~Tune() { unload(); }
    bool load() {
        unload();
        music = lib().Mix_LoadMUSType_RW(
            lib().SDL_RWFromConstMem(midi.data(), static_cast<int>(midi.size())), MUS_MID,
            SDL_TRUE);
        state = State::Loaded;
        return music != nullptr;
    }
    void unload() {
        if (!music) return;
        lib().Mix_HaltMusic();
        lib().Mix_FreeMusic(music);
        music = nullptr;
        tuneFinished.store(false);
    }
};

// A recording device. The capture callback appends under the lock; everything
// else happens on the caller's thread.
struct Recording {
    // What the device may still hold when the recording stops, and how long a
    // stop waits at most for the capture to catch up.
    static constexpr std::chrono::milliseconds kCaptureLatency{100};
    static constexpr std::chrono::milliseconds kCatchUpLimit{2000};

    SDL_AudioDeviceID device = 0;
    int rate = kOutputRate;
    std::chrono::steady_clock::time_point started;
    std::mutex lock;
    std::vector<std::int16_t> samples;

    // The spool, when one was asked for: its own thread hands it what was
    // heard every kSpoolIntervalMs, and once more when the device closes.
    fs::path spoolPath;
    SpoolFile spool;
    std::thread spooler;
    std::condition_variable spoolWake;
    bool spoolStop = false;
    std::size_t spooled = 0; // samples handed to the spool; under lock

    ~Recording() { release(); }
    void release() {
        if (device != 0) {
            lib().SDL_CloseAudioDevice(device);
            device = 0;
        }
        stopSpooling();
    }
    void startSpooling() {
        if (spoolPath.empty() || spooler.joinable()) return;
        if (!spool.isOpen() && !spool.open(spoolPath, rate)) return;
        spoolStop = false;
        spooler = std::thread([this] {
            std::unique_lock guard(lock);
            for (bool last = false; !last;) {
                last = spoolWake.wait_for(guard, std::chrono::milliseconds(kSpoolIntervalMs),
                                          [this] { return spoolStop; });
                const std::vector<std::int16_t> heard(samples.begin() + std::ptrdiff_t(spooled),
                                                      samples.end());
                spooled = samples.size();
                guard.unlock();
                spool.append(heard);
                guard.lock();
            }
        });
    }
    void stopSpooling() {
        if (!spooler.joinable()) return;
        {
            std::lock_guard guard(lock);
            spoolStop = true;
        }
        spoolWake.notify_all();
        spooler.join();
    }
    static void capture(void* self, Uint8* stream, int len) {
        auto* r = static_cast<Recording*>(self);
        const auto* first = reinterpret_cast<const std::int16_t*>(stream);
        std::lock_guard guard(r->lock);
        r->samples.insert(r->samples.end(), first, first + len / 2);
    }
    std::vector<std::int16_t> snapshot() {
        std::lock_guard guard(lock);
        return samples;
    }
    // On a busy machine the capture thread runs late, and a recording stopped
    // soon after it started could hold nothing at all: what the time since the
    // start says was heard is waited for, a moment at most, before the stop.
    void catchUp() {
        using namespace std::chrono;
        if (device == 0) return;
        const duration<double> heard = steady_clock::now() - started - kCaptureLatency;
        const auto expected = static_cast<std::size_t>(std::max(1.0, heard.count() * rate));
        const auto deadline = steady_clock::now() + kCatchUpLimit;
        while (steady_clock::now() < deadline) {
            {
                std::lock_guard guard(lock);
                if (samples.size() >= expected) return;
            }
            std::this_thread::sleep_for(milliseconds(5));
        }
    }
};

namespace {

// Writes a 16-bit PCM mono WAV beside the target, then puts it in place, so a
// failed write never leaves half a file under the user's name.
Result writeWave(const fs::path& target, const std::vector<std::int16_t>& samples, int rate) {
    fs::path partial = target;
    partial += ".part";
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = lib().sf_open(partial.c_str(), SFM_WRITE, &info);
    if (!file)
        return fail(WriteFailed,
                    "cannot write " + target.string() + ": " + lib().sf_strerror(nullptr));
    const auto count = static_cast<sf_count_t>(samples.size());
    const bool written = lib().sf_write_short(file, samples.data(), count) == count;
    const bool closed = lib().sf_close(file) == 0;
    std::error_code ec;
    if (written && closed) fs::rename(partial, target, ec);
    if (!written || !closed || ec) {
        fs::remove(partial, ec);
        return fail(WriteFailed, "cannot write " + target.string());
    }
    return done();
}

} // namespace

SdlMedia::SdlMedia(std::vector<fs::path> soundFonts)
    : output_(std::make_unique<AudioOutput>(std::move(soundFonts))) {}

SdlMedia::~SdlMedia() {
    // Devices before the output they play on.
    tunes_.clear();
    recordings_.clear();
    if (sound_) {
        lib().Mix_HaltChannel(kSoundChannel);
        lib().Mix_FreeChunk(sound_);
    }
    output_.reset();
}

std::string SdlMedia::driverName() const {
    return output_->driver();
}

Result SdlMedia::mciSendString(std::string_view text) {
    const auto parsed = parseCommand(text);
    if (!parsed.ok) return fail(BadCommand, parsed.error);
    static constexpr std::array<std::pair<media::Verb, Verb>, 6> verbs{{
        {media::Verb::Open, &SdlMedia::open},
        {media::Verb::Play, &SdlMedia::play},
        {media::Verb::Stop, &SdlMedia::stop},
        {media::Verb::Close, &SdlMedia::close},
        {media::Verb::Record, &SdlMedia::record},
        {media::Verb::Save, &SdlMedia::save},
    }};
    for (const auto& [verb, action] : verbs)
        if (verb == parsed.command.verb) return (this->*action)(parsed.command);
    return fail(BadCommand, "no action for this verb");
}

bool SdlMedia::isOpen(const std::string& alias) const {
    return tunes_.count(alias) != 0 || recordings_.count(alias) != 0;
}

Tune* SdlMedia::tune(const std::string& alias) {
    auto it = tunes_.find(alias);
    if (it == tunes_.end()) return nullptr;
    // Decisions about the end of a tune are made here, on the caller's thread.
    Tune& t = *it->second;
    if (t.state == Tune::State::Playing && tuneFinished.exchange(false))
        t.state = Tune::State::Ended;
    return &t;
}

Recording* SdlMedia::recording(const std::string& alias) {
    auto it = recordings_.find(alias);
    return it == recordings_.end() ? nullptr : it->second.get();
}

Result SdlMedia::open(const Command& c) {
    if (isOpen(c.alias)) return fail(AliasInUse, "alias " + c.alias + " is open already");
    return c.newDevice ? openRecording(c) : openTune(c);
}

Result SdlMedia::openTune(const Command& c) {
    if (!c.type.empty() && c.type != "sequencer")
        return fail(WrongDevice, "only MIDI tunes open from a file");
    AdmittedFile file = admitMediaFile(c.path, MediaKind::tune);
    if (!file.ok()) return refused(file, c.path);
    if (!tunes_.empty()) return fail(TuneBusy, "another tune is open: " + tunes_.begin()->first);
    if (!output_->ready()) return noAudio();
    if (!output_->hasSoundFont()) return fail(NoSoundFont, "no General MIDI SoundFont installed");

    auto t = std::make_unique<Tune>();
    t->midi = std::move(file.bytes);
    if (!t->load())
        return fail(PlayFailed, std::string("cannot load tune: ") + lib().SDL_GetError());
    tunes_.emplace(c.alias, std::move(t));
    return done();
}

Result SdlMedia::openRecording(const Command& c) {
    recordings_.emplace(c.alias, std::make_unique<Recording>());
    return done();
}

Result SdlMedia::play(const Command& c) {
    Tune* t = tune(c.alias);
    if (!t) {
        if (recording(c.alias)) return fail(WrongDevice, "a recording is not played here");
        return fail(NoSuchAlias, "alias " + c.alias + " is not open");
    }
    switch (t->state) {
    case Tune::State::Playing:
        return done();
    case Tune::State::Paused:
        lib().Mix_ResumeMusic();
        t->state = Tune::State::Playing;
        return done();
    case Tune::State::Ended:
        if (!t->load())
            return fail(PlayFailed, std::string("cannot load tune: ") + lib().SDL_GetError());
        [[fallthrough]];
    case Tune::State::Loaded:
        tuneFinished.store(false);
        if (lib().Mix_PlayMusic(t->music, 1) != 0)
            return fail(PlayFailed, std::string("cannot play tune: ") + lib().SDL_GetError());
        t->state = Tune::State::Playing;
        return done();
    }
    return done();
}

Result SdlMedia::stop(const Command& c) {
    if (Tune* t = tune(c.alias)) {
        if (t->state == Tune::State::Playing) {
            lib().Mix_PauseMusic();
            t->state = Tune::State::Paused;
        }
        return done();
    }
    if (Recording* r = recording(c.alias)) {
        r->catchUp();
        r->release();
        return done();
    }
    return fail(NoSuchAlias, "alias " + c.alias + " is not open");
}

Result SdlMedia::close(const Command& c) {
    if (tunes_.erase(c.alias) != 0) {
        lib().Mix_ResumeMusic(); // the next tune must not start paused
        return done();
    }
    if (recordings_.erase(c.alias) != 0) return done();
    return fail(NoSuchAlias, "alias " + c.alias + " is not open");
}

Result SdlMedia::record(const Command& c) {
    Recording* r = recording(c.alias);
    if (!r) {
        if (tunes_.count(c.alias)) return fail(WrongDevice, "a tune does not record");
        return fail(NoSuchAlias, "alias " + c.alias + " is not open");
    }
    if (r->device != 0) return done();
    if (!audioLibraries()) return noAudio();
    if (!output_->ready() || !output_->canCapture()) return fail(NoCapture, "no recording device");

    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = &Recording::capture;
    want.userdata = r;
    SDL_AudioSpec have{};
    r->device =
        lib().SDL_OpenAudioDevice(nullptr, 1, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (r->device == 0)
        return fail(NoCapture, std::string("no recording device: ") + lib().SDL_GetError());
    r->rate = have.freq;
    r->started = std::chrono::steady_clock::now();
    r->startSpooling();
    lib().SDL_PauseAudioDevice(r->device, 0);
    return done();
}

Result SdlMedia::save(const Command& c) {
    Recording* r = recording(c.alias);
    if (!r) {
        if (tunes_.count(c.alias)) return fail(WrongDevice, "a tune is not saved");
        return fail(NoSuchAlias, "alias " + c.alias + " is not open");
    }
    const auto samples = r->snapshot();
    if (samples.empty()) return fail(NothingRecorded, "nothing was recorded");
    return writeWave(c.path, samples, r->rate);
}

Result SdlMedia::spoolRecording(std::string_view alias, std::string_view file) {
    Recording* r = recording(std::string(alias));
    if (!r) return fail(NoSuchAlias, "alias " + std::string(alias) + " is not open");
    if (r->device != 0) return fail(WrongDevice, "the recording runs already");
    r->spoolPath = fs::path(std::string(file));
    return done();
}

Result SdlMedia::stopSound() {
    if (sound_) {
        lib().Mix_HaltChannel(kSoundChannel);
        lib().Mix_FreeChunk(sound_);
        sound_ = nullptr;
    }
    return done();
}

Result SdlMedia::sndPlaySound(std::optional<std::string_view> path, unsigned flags) {
    // A new sound replaces the playing one, also when it cannot play itself.
    stopSound();
    if (!path) return done();

    std::error_code ec;
    const auto file = findSoundFile(*path, fs::current_path(ec), programDir());
    if (!file) return fail(NoSuchFile, "no such sound: " + std::string(*path));
    AdmittedFile sound = admitMediaFile(*file, MediaKind::sound);
    if (!sound.ok()) return refused(sound, file->string());
    if (!output_->ready()) return noAudio();

    // The mixer trusts the sizes and the rate a WAV claims: a few bytes could
    // make it reserve gigabytes or resample for minutes. It gets the file mended.
    std::vector<unsigned char>* bytes = &sound.bytes;
    if (const std::string problem = mendWave(*bytes, output_->rate()); !problem.empty())
        return fail(WrongFileType, "unplayable WAV file " + file->string() + ": " + problem);
    sound_ = lib().Mix_LoadWAV_RW(
        lib().SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size())), 1);
    if (!sound_) return fail(PlayFailed, std::string("cannot load sound: ") + lib().SDL_GetError());
    if (lib().Mix_PlayChannel(kSoundChannel, sound_, 0) < 0)
        return fail(PlayFailed, std::string("cannot play sound: ") + lib().SDL_GetError());

    if ((flags & SND_ASYNC) == 0) {
        // Wait for the end, bounded by the sound's own length so that a stalled
        // device can never hold the caller for ever.
        using namespace std::chrono;
        const auto frames = sound_->alen / 4; // S16 stereo
        const auto length = milliseconds(1000LL * frames / output_->rate());
        const auto deadline = steady_clock::now() + 2 * length + seconds(2);
        while (lib().Mix_Playing(kSoundChannel) && steady_clock::now() < deadline)
            lib().SDL_Delay(5);
        // The last mixed buffer is still on its way out.
        lib().SDL_Delay(static_cast<Uint32>(output_->bufferTime().count()));
    }
    return done();
}

std::unique_ptr<MediaPort> makeSdlMedia() {
    return std::make_unique<SdlMedia>();
}

} // namespace media
