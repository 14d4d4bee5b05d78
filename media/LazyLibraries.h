#pragma once
// The audio libraries of the real backend, opened on first use instead of by
// the dynamic loader at start: SDL2, SDL_mixer and libsndfile pull in some
// fifty more shared libraries (FluidSynth, PulseAudio, JACK, GLib, codecs),
// which a program that never plays anything should not pay for while starting.
// The headers still give the types; every function the backend calls is taken
// from this one table.
#include <SDL.h>
#include <SDL_mixer.h>
#include <sndfile.h>

#include <string>

namespace media {

// The sonames opened, in order; the Debian package depends on the same libraries.
struct AudioLibraryNames {
    const char* sdl = "libSDL2-2.0.so.0";
    const char* mixer = "libSDL2_mixer-2.0.so.0";
    const char* sndfile = "libsndfile.so.1";
};

struct AudioLibraries {
    decltype(&::SDL_InitSubSystem) SDL_InitSubSystem = nullptr;
    decltype(&::SDL_QuitSubSystem) SDL_QuitSubSystem = nullptr;
    decltype(&::SDL_SetHintWithPriority) SDL_SetHintWithPriority = nullptr;
    decltype(&::SDL_ResetHint) SDL_ResetHint = nullptr;
    decltype(&::SDL_GetCurrentAudioDriver) SDL_GetCurrentAudioDriver = nullptr;
    decltype(&::SDL_GetError) SDL_GetError = nullptr;
    decltype(&::SDL_RWFromConstMem) SDL_RWFromConstMem = nullptr;
    decltype(&::SDL_OpenAudioDevice) SDL_OpenAudioDevice = nullptr;
    decltype(&::SDL_PauseAudioDevice) SDL_PauseAudioDevice = nullptr;
    decltype(&::SDL_CloseAudioDevice) SDL_CloseAudioDevice = nullptr;
    decltype(&::SDL_Delay) SDL_Delay = nullptr;

    decltype(&::Mix_Init) Mix_Init = nullptr;
    decltype(&::Mix_Quit) Mix_Quit = nullptr;
    decltype(&::Mix_SetSoundFonts) Mix_SetSoundFonts = nullptr;
    decltype(&::Mix_OpenAudioDevice) Mix_OpenAudioDevice = nullptr;
    decltype(&::Mix_QuerySpec) Mix_QuerySpec = nullptr;
    decltype(&::Mix_CloseAudio) Mix_CloseAudio = nullptr;
    decltype(&::Mix_VolumeMusic) Mix_VolumeMusic = nullptr;
    decltype(&::Mix_HookMusicFinished) Mix_HookMusicFinished = nullptr;
    decltype(&::Mix_LoadMUSType_RW) Mix_LoadMUSType_RW = nullptr;
    decltype(&::Mix_FreeMusic) Mix_FreeMusic = nullptr;
    decltype(&::Mix_PlayMusic) Mix_PlayMusic = nullptr;
    decltype(&::Mix_PauseMusic) Mix_PauseMusic = nullptr;
    decltype(&::Mix_ResumeMusic) Mix_ResumeMusic = nullptr;
    decltype(&::Mix_HaltMusic) Mix_HaltMusic = nullptr;
    decltype(&::Mix_LoadWAV_RW) Mix_LoadWAV_RW = nullptr;
    decltype(&::Mix_FreeChunk) Mix_FreeChunk = nullptr;
    decltype(&::Mix_PlayChannel) Mix_PlayChannel = nullptr;
    decltype(&::Mix_HaltChannel) Mix_HaltChannel = nullptr;
    decltype(&::Mix_Playing) Mix_Playing = nullptr;

    decltype(&::sf_open) sf_open = nullptr;
    decltype(&::sf_open_fd) sf_open_fd = nullptr;
    decltype(&::sf_write_short) sf_write_short = nullptr;
    decltype(&::sf_close) sf_close = nullptr;
    decltype(&::sf_strerror) sf_strerror = nullptr;
};

struct LoadedAudioLibraries {
    AudioLibraries table;
    bool ok = false;   // every library opened and every function found
    std::string error; // else the first that was missing
};

// Opens the libraries and fills the table. The handles are never closed: the
// mixer's threads and hooks outlive any caller.
LoadedAudioLibraries openAudioLibraries(const AudioLibraryNames& names = {});

// The system's libraries, opened on the first call and kept for the life of
// the process; nullptr when one is missing, then and on every later call
// (audioLibrariesError() says which).
const AudioLibraries* audioLibraries();
std::string audioLibrariesError();

} // namespace media
