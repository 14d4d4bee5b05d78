#pragma once
// What the media layer decides about files before any device sees them: the
// kind of a file by its first bytes, where a bare sound name is found, which
// SoundFont to use. Pure, apart from reading files and asking whether they exist.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace media {

// A Standard MIDI File: "MThd" first.
bool isMidiData(std::span<const unsigned char> bytes);
// A RIFF file of form WAVE.
bool isWaveData(std::span<const unsigned char> bytes);

// A WAV sound held in memory, as the mixer will hold it: 16-bit stereo at the
// output rate. A copy cut short claims more bytes than it has; its chunk sizes
// are cut to what the file holds, so no loader reserves memory for bytes that
// are not there. Returns why the sound cannot be played within bounds (a
// sample rate no sound has, or more than kMaxSoundOutputBytes once converted),
// or empty when it may go to the mixer.
inline constexpr std::uint64_t kMaxSoundOutputBytes = 128u << 20; // 12 min at 44.1 kHz
inline constexpr std::uint32_t kMinSoundRate = 1000;              // Hz
inline constexpr std::uint32_t kMaxSoundRate = 384000;            // Hz
std::string mendWave(std::vector<unsigned char>& bytes, int outputRate);

// The length of a WAV file's sound in seconds, from its chunk headers (a copy
// cut short counts what it holds); nullopt when it is no WAV file mendWave
// would take.
std::optional<double> waveSeconds(const std::filesystem::path& file);

// The one admission rule for the media of an album, in every program that
// opens them: a file is opened without blocking and checked on its descriptor,
// so a pipe or a device under a media name is never read; only a regular file
// within its kind's cap is taken, and only when its content is of that kind.
enum class MediaKind { tune, sound, picture };
// A Standard MIDI File is kilobytes; anything near this is no tune.
inline constexpr std::uintmax_t kMaxTuneBytes = 64u << 20;
// A WAV sound read whole; the converted length is bounded apart (mendWave).
inline constexpr std::uintmax_t kMaxSoundBytes = 256u << 20;
// Camera files reach about 30 MB and a phone's HEIC far less; the largest
// picture any reader decodes whole is a BMP within the decoders' 256 MB
// allocation (8000 x 6000 with 24 bits is 144 MB). Anything past this is
// no picture of ours, and is refused before a byte of it is read.
inline constexpr std::uintmax_t kMaxPictureBytes = 256u << 20;

enum class Refusal { none, missing, notRegular, tooLarge, wrongType, unreadable, unplayable };
struct AdmittedFile {
    std::vector<unsigned char> bytes; // the whole file (a picture: empty, see openAdmitted)
    Refusal refusal = Refusal::none;
    std::string why; // Japanese, for a warning; empty when admitted
    bool ok() const { return refusal == Refusal::none; }
};
// A tune or a sound read whole. Given soundRate, a sound is also one the viewer
// would play at that output rate (mendWave), and comes back mended.
AdmittedFile admitMediaFile(const std::filesystem::path& file, MediaKind kind, int soundRate = 0);
// The descriptor of an admitted regular file within its kind's cap, opened
// for reading (blocking again), or -1 with why; the caller closes it.
// Pictures are read from it: their content is their decoder's to judge.
int openAdmitted(const std::filesystem::path& file, MediaKind kind, AdmittedFile* refusal);

// The first bytes of a file (at most count); empty when it cannot be read.
std::vector<unsigned char> readHead(const std::filesystem::path& file, std::size_t count);
// A bare name (no folder) is looked for in currentDir, then in programDir; any
// other path is taken as it is. nullopt when no such file exists.
std::optional<std::filesystem::path> findSoundFile(std::string_view name,
                                                   const std::filesystem::path& currentDir,
                                                   const std::filesystem::path& programDir);

// The folder of the running program; empty when it cannot be told.
std::filesystem::path programDir();

// The General MIDI SoundFonts tried, in order.
const std::vector<std::filesystem::path>& soundFontCandidates();
// The first of candidates that exists.
std::optional<std::filesystem::path>
findSoundFont(std::span<const std::filesystem::path> candidates);

} // namespace media
