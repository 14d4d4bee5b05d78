/*
 * Opens SDL2, SDL_mixer and libsndfile in that order, stopping at the first that fails. It then
 * looks up every function the backend uses by name, into an AudioLibraries table, and l.error
 * keeps only the first failure. systemLibraries holds one LoadedAudioLibraries in a function-local
 * static, so the loading happens once, on the first call to audioLibraries or audioLibrariesError.
 * Every later call reads that same result.
 */
#include "media/LazyLibraries.h"

#include <dlfcn.h>

namespace media {

namespace {

void* openLibrary(const char* soname, std::string& error) {
    // RTLD_NOW resolves the library's own symbols at open, so a broken install fails here rather
    // than at a later call. RTLD_LOCAL keeps its symbols out of the global namespace.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror can return null, in which case only the soname is reported.
        const char* why = dlerror();
        error = std::string("cannot open ") + soname + (why ? std::string(": ") + why : "");
    }
    return handle;
}

template <class Function>
bool bind(void* library, const char* name, Function& slot, std::string& error) {
    slot = reinterpret_cast<Function>(dlsym(library, name));
    // The error is set only when it is still empty, so it names the first missing function or
    // library.
    if (!slot && error.empty()) error = std::string("missing function ") + name;
    return slot != nullptr;
}

const LoadedAudioLibraries& systemLibraries() {
    // A function-local static is initialised once, even with concurrent first calls, and a failure
    // is kept as well.
    static const LoadedAudioLibraries loaded = openAudioLibraries();
    return loaded;
}

} // namespace

LoadedAudioLibraries openAudioLibraries(const AudioLibraryNames& names) {
    LoadedAudioLibraries l;
    AudioLibraries& t = l.table;
    void* sdl = openLibrary(names.sdl, l.error);
    void* mixer = sdl ? openLibrary(names.mixer, l.error) : nullptr;
    void* sndfile = mixer ? openLibrary(names.sndfile, l.error) : nullptr;
    // A library that failed stops the chain, so the error names it and the later ones are not
    // tried.
    if (!sndfile) return l;

    bool ok = true;
// bind comes before && ok, so every function is still looked up after a miss. Written the other
// way round, the short-circuit would skip the rest.
#define MEDIA_BIND(library, function) ok = bind(library, #function, t.function, l.error) && ok
    MEDIA_BIND(sdl, SDL_InitSubSystem);
    MEDIA_BIND(sdl, SDL_QuitSubSystem);
    MEDIA_BIND(sdl, SDL_SetHintWithPriority);
    MEDIA_BIND(sdl, SDL_ResetHint);
    MEDIA_BIND(sdl, SDL_GetCurrentAudioDriver);
    MEDIA_BIND(sdl, SDL_GetError);
    MEDIA_BIND(sdl, SDL_RWFromConstMem);
    MEDIA_BIND(sdl, SDL_OpenAudioDevice);
    MEDIA_BIND(sdl, SDL_PauseAudioDevice);
    MEDIA_BIND(sdl, SDL_CloseAudioDevice);
    MEDIA_BIND(sdl, SDL_Delay);

    MEDIA_BIND(mixer, Mix_Init);
    MEDIA_BIND(mixer, Mix_Quit);
    MEDIA_BIND(mixer, Mix_SetSoundFonts);
    MEDIA_BIND(mixer, Mix_OpenAudioDevice);
    MEDIA_BIND(mixer, Mix_QuerySpec);
    MEDIA_BIND(mixer, Mix_CloseAudio);
    MEDIA_BIND(mixer, Mix_VolumeMusic);
    MEDIA_BIND(mixer, Mix_HookMusicFinished);
    MEDIA_BIND(mixer, Mix_LoadMUSType_RW);
    MEDIA_BIND(mixer, Mix_FreeMusic);
    MEDIA_BIND(mixer, Mix_PlayMusic);
    MEDIA_BIND(mixer, Mix_PauseMusic);
    MEDIA_BIND(mixer, Mix_ResumeMusic);
    MEDIA_BIND(mixer, Mix_HaltMusic);
    MEDIA_BIND(mixer, Mix_LoadWAV_RW);
    MEDIA_BIND(mixer, Mix_FreeChunk);
    MEDIA_BIND(mixer, Mix_PlayChannel);
    MEDIA_BIND(mixer, Mix_HaltChannel);
    MEDIA_BIND(mixer, Mix_Playing);

    MEDIA_BIND(sndfile, sf_open);
    MEDIA_BIND(sndfile, sf_open_fd);
    MEDIA_BIND(sndfile, sf_write_short);
    MEDIA_BIND(sndfile, sf_close);
    MEDIA_BIND(sndfile, sf_strerror);
#undef MEDIA_BIND
    l.ok = ok;
    return l;
}

const AudioLibraries* audioLibraries() {
    // Both the check and the table read the same cached static.
    return systemLibraries().ok ? &systemLibraries().table : nullptr;
}

std::string audioLibrariesError() {
    return systemLibraries().error;
}

} // namespace media
