#pragma once
// How loud the viewer plays a tune, for the player and for every export that
// renders tunes offline at the same loudness; no audio library behind it.
namespace media {

inline constexpr int kMusicVolume = 24; // of 128: a dense GM tune peaks near -3 dBFS
// The FluidSynth gain SDL_mixer sets for kMusicVolume (1.2 at full volume):
// what renders a tune offline at the loudness the viewer plays it.
inline constexpr float kMusicGain = kMusicVolume * 1.2f / 128;

} // namespace media
