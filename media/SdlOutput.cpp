#include "media/SdlOutput.h"

#include "media/MediaFiles.h"

#include <dlfcn.h>

namespace media {

namespace fs = std::filesystem;

std::atomic<bool> tuneFinished{false};

namespace {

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

AudioOutput::~AudioOutput() {
    if (mixerOpen_) {
        lib().Mix_HookMusicFinished(nullptr);
        lib().Mix_CloseAudio();
    }
    if (mixInit_) lib().Mix_Quit();
    if (sdlAudio_) lib().SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (forcedDummy_) lib().SDL_ResetHint(SDL_HINT_AUDIODRIVER);
}

bool AudioOutput::ready() {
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

std::string AudioOutput::driver() const {
    const char* name = sdlAudio_ ? lib().SDL_GetCurrentAudioDriver() : nullptr;
    return name ? name : "";
}

bool AudioOutput::openMixer() {
    if (lib().Mix_OpenAudioDevice(kOutputRate, AUDIO_S16SYS, 2, kOutputFrames, nullptr,
                                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) != 0)
        return false;
    Uint16 format = 0;
    int channels = 0;
    lib().Mix_QuerySpec(&rate_, &format, &channels);
    frames_ = kOutputFrames;
    return true;
}

bool Tune::load() {
    unload();
    music = lib().Mix_LoadMUSType_RW(
        lib().SDL_RWFromConstMem(midi.data(), static_cast<int>(midi.size())), MUS_MID, SDL_TRUE);
    state = State::Loaded;
    return music != nullptr;
}

void Tune::unload() {
    if (!music) return;
    lib().Mix_HaltMusic();
    lib().Mix_FreeMusic(music);
    music = nullptr;
    tuneFinished.store(false);
}

} // namespace media
