/*
 * Carries out media commands on SDL: a command text is parsed and handed, by its verb, to one
 * member function through a table of member pointers. Tunes and recordings are kept in two maps by
 * alias, with at most one tune open. The sound of sndPlaySound is held as a single mixer chunk on
 * kSoundChannel, and each new sound replaces it. Every file passes the admission rule of
 * MediaFiles before the mixer sees it. The end of a tune reaches the caller's thread through the
 * tuneFinished flag, which tune() reads and clears.
 */
#include "media/SdlMedia.h"

#include "media/LazyLibraries.h"
#include "media/MediaFiles.h"
#include "media/SdlOutput.h"
#include "media/SdlRecording.h"

#include <array>
#include <chrono>
#include <system_error>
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

// When the audio libraries could not be loaded at all, the reason names why.
Result noAudio() {
    return audioLibraries() ? fail(NoAudio, "no sound output")
                            : fail(NoAudio, "no sound output: " + audioLibrariesError());
}

// A media file the admission rule refused, as a command's result.
Result refused(const AdmittedFile& file, const std::string& path) {
    // Refusal::none returns success because callers pass only refused files; a missing file and a
    // non-regular one give the same code.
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

} // namespace

SdlMedia::SdlMedia(std::vector<fs::path> soundFonts)
    : output_(std::make_unique<AudioOutput>(std::move(soundFonts))) {}

SdlMedia::~SdlMedia() {
    // Devices before the output they play on.
    tunes_.clear();
    recordings_.clear();
    // The sound is halted on its channel before its chunk is freed.
    if (sound_) {
        lib().Mix_HaltChannel(kSoundChannel);
        lib().Mix_FreeChunk(sound_);
    }
    // The output goes last, once nothing plays on it.
    output_.reset();
}

std::string SdlMedia::driverName() const {
    return output_->driver();
}

Result SdlMedia::mciSendString(std::string_view text) {
    const auto parsed = parseCommand(text);
    if (!parsed.ok) return fail(BadCommand, parsed.error);
    // A verb the parser knows but this table lacks falls through to BadCommand.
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
    // An alias names at most one device of either kind, so open checks both maps.
    return tunes_.count(alias) != 0 || recordings_.count(alias) != 0;
}

Tune* SdlMedia::tune(const std::string& alias) {
    auto it = tunes_.find(alias);
    if (it == tunes_.end()) return nullptr;
    // Decisions about the end of a tune are made here, on the caller's thread.
    Tune& t = *it->second;
    // exchange clears the flag as it reads it, so one finish marks the tune Ended once; with one
    // tune open at a time, the flag can only be that tune's.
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
    // newDevice opens an empty recording; anything else is a tune from a file.
    return c.newDevice ? openRecording(c) : openTune(c);
}

Result SdlMedia::openTune(const Command& c) {
    // Only an empty type or "sequencer" opens a tune.
    if (!c.type.empty() && c.type != "sequencer")
        return fail(WrongDevice, "only MIDI tunes open from a file");
    // The file is judged before the busy check, so a bad path is reported as such even while
    // another tune is open.
    AdmittedFile file = admitMediaFile(c.path, MediaKind::tune);
    if (!file.ok()) return refused(file, c.path);
    if (!tunes_.empty()) return fail(TuneBusy, "another tune is open: " + tunes_.begin()->first);
    if (!output_->ready()) return noAudio();
    if (!output_->hasSoundFont()) return fail(NoSoundFont, "no General MIDI SoundFont installed");

    auto t = std::make_unique<Tune>();
    t->midi = std::move(file.bytes);
    // A tune that does not load is dropped here, and its alias stays free.
    if (!t->load())
        return fail(PlayFailed, std::string("cannot load tune: ") + lib().SDL_GetError());
    tunes_.emplace(c.alias, std::move(t));
    return done();
}

Result SdlMedia::openRecording(const Command& c) {
    // No device is opened yet; record opens the capture device.
    recordings_.emplace(c.alias, std::make_unique<Recording>());
    return done();
}

Result SdlMedia::play(const Command& c) {
    Tune* t = tune(c.alias);
    if (!t) {
        if (recording(c.alias)) return fail(WrongDevice, "a recording is not played here");
        return fail(NoSuchAlias, "alias " + c.alias + " is not open");
    }
    // Play of a playing tune does nothing. A paused tune resumes where stop left it, and an ended
    // one is loaded again and starts from the top.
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
        // The flag is cleared before starting, so an end left over from earlier cannot mark this
        // play as Ended at once.
        tuneFinished.store(false);
        // A loop count of 1 plays the tune once.
        if (lib().Mix_PlayMusic(t->music, 1) != 0)
            return fail(PlayFailed, std::string("cannot play tune: ") + lib().SDL_GetError());
        t->state = Tune::State::Playing;
        return done();
    }
    return done();
}

Result SdlMedia::stop(const Command& c) {
    if (Tune* t = tune(c.alias)) {
        // Stop pauses rather than halts, so a later play resumes; stop of a paused or ended tune
        // does nothing.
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
    // Erasing the map entry destroys the Tune.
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
    // Record of a recording that already runs does nothing.
    if (r->device != 0) return done();
    if (!audioLibraries()) return noAudio();
    if (!output_->ready() || !output_->canCapture()) return fail(NoCapture, "no recording device");

    SDL_AudioSpec want{};
    // Mono 16-bit capture at the output's rate. With SDL_AUDIO_ALLOW_FREQUENCY_CHANGE the device
    // may give another rate, and that rate (have.freq) is the one kept for save.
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
    // The spool starts before the device is unpaused, so the first captured block already has
    // somewhere to go.
    r->startSpooling();
    // Capture begins only when the device is unpaused.
    lib().SDL_PauseAudioDevice(r->device, 0);
    return done();
}

Result SdlMedia::save(const Command& c) {
    Recording* r = recording(c.alias);
    if (!r) {
        if (tunes_.count(c.alias)) return fail(WrongDevice, "a tune is not saved");
        return fail(NoSuchAlias, "alias " + c.alias + " is not open");
    }
    // save works on a snapshot, whether or not the recording still runs.
    const auto samples = r->snapshot();
    if (samples.empty()) return fail(NothingRecorded, "nothing was recorded");
    return writeWave(c.path, samples, r->rate);
}

Result SdlMedia::spoolRecording(std::string_view alias, std::string_view file) {
    Recording* r = recording(std::string(alias));
    if (!r) return fail(NoSuchAlias, "alias " + std::string(alias) + " is not open");
    // A spool can be named only before record starts, since record starts the spool.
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
    // An absent path only stops the sound.
    if (!path) return done();

    std::error_code ec;
    // An error from current_path leaves an empty folder, which findSoundFile skips.
    const auto file = findSoundFile(*path, fs::current_path(ec), programDir());
    if (!file) return fail(NoSuchFile, "no such sound: " + std::string(*path));
    // Admitted without a rate; the mending follows once the output is known to be ready.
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
        // alen counts bytes of the converted chunk, four to a frame. Example: 176400 bytes at
        // 44100 Hz are 44100 frames, or 1000 ms, so the wait ends after 4 s at the latest.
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
