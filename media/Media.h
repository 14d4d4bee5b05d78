#pragma once
// The one interface through which every media action of both programs passes:
// a command text in MCI words, and the WAV sound call with its flags.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace media {

// Flags of the sound call.
inline constexpr unsigned SND_ASYNC = 0x1;     // return at once, the sound plays on
inline constexpr unsigned SND_NODEFAULT = 0x2; // no default sound for a missing file

// Why a call had no effect.
enum ResultCode : int {
    Done = 0,
    BadCommand,      // the text is not a command we know, or is malformed
    AliasInUse,      // open of an alias that is open already
    NoSuchAlias,     // a command for an alias that is not open
    WrongDevice,     // the verb does not apply to that kind of device
    NoSuchFile,      // the file is missing or cannot be read
    WrongFileType,   // not a MIDI file (tunes), not a RIFF/WAVE file (sounds)
    TuneBusy,        // another tune device is open: one tune at a time
    NoSoundFont,     // no General MIDI SoundFont is installed
    NoAudio,         // no sound output could be opened at all
    NoCapture,       // no recording device
    NothingRecorded, // save of a recording that holds no sound
    WriteFailed,     // the WAV file could not be written
    PlayFailed,      // the library refused to load or start the media
};

// What a call did. Callers ignore it, as the programs always have; tests and
// diagnostics read it.
struct Result {
    int code = 0;       // 0 when the call took effect
    std::string reason; // why it did not
    bool ok() const { return code == 0; }
};

class MediaPort {
  public:
    virtual ~MediaPort() = default;
    // One command text: open, play, stop, close, record, save.
    virtual Result mciSendString(std::string_view command) = 0;
    // Plays the WAV file at path, or stops the playing sound when path is empty.
    virtual Result sndPlaySound(std::optional<std::string_view> path, unsigned flags) = 0;
    // Beyond the command texts, for the editor alone: the recording of alias,
    // opened and not yet recording, also keeps what it hears in file as it
    // records (media/RecordingSpool.h), so a crash loses at most its last
    // second. A backend that keeps no spool refuses.
    virtual Result spoolRecording(std::string_view alias, std::string_view file) {
        return {WrongDevice, "no spool for " + std::string(alias) + " in " + std::string(file)};
    }
};

// The real backend: SDL2 and SDL2_mixer (MIDI through FluidSynth), SDL audio
// capture and libsndfile. Falls back to silence when no sound device opens.
std::unique_ptr<MediaPort> makeSdlMedia();

} // namespace media
