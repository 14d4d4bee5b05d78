/*
 * Judges media files before any device sees them: the kind of a file by its leading bytes, WAV
 * chunk sizes checked and cut to what a file holds, and an open that takes only a regular file
 * within its kind's cap. openAdmitted is the one gate for files. admitMediaFile reads through it
 * and then checks the content, and waveSeconds reads only the first 64 KiB through it. mendWave
 * works on bytes already in memory. scanWave and waveFrames are shared by mendWave and
 * waveSeconds, so both judge a WAV by the same chunk walk. The lookups of sound names, the program
 * folder and the SoundFont only ask whether files exist.
 */
#include "media/MediaFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace media {

namespace fs = std::filesystem;

// Only the four magic bytes are checked; a span shorter than four bytes is never MIDI.
bool isMidiData(std::span<const unsigned char> bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "MThd", 4) == 0;
}

// Bytes 4 to 7 hold the RIFF size, which is not looked at here.
bool isWaveData(std::span<const unsigned char> bytes) {
    return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
           std::memcmp(bytes.data() + 8, "WAVE", 4) == 0;
}

namespace {

// Little-endian reads, as RIFF stores its numbers; the caller makes sure the bytes are there.
std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
void putLe32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

} // namespace

namespace {

// What scanWave found; the have flags tell a field of zero apart from a chunk never seen.
struct WaveFormat {
    std::uint16_t channels = 0, bits = 0;
    std::uint32_t rate = 0;
    std::uint64_t data = 0; // bytes of samples
    bool haveFormat = false, haveData = false;
};

// The chunks of a WAVE file whose first bytes are given, of fileSize bytes in
// all; with mend, chunk sizes that claim more than the file holds are cut.
WaveFormat scanWave(std::span<unsigned char> bytes, std::uint64_t fileSize, bool mend) {
    WaveFormat f;
    const std::size_t size = bytes.size();
    // Chunks start after the 12-byte RIFF/WAVE header, each an 8-byte id and size, then a body
    // padded to an even length; the walk stops when the next chunk header would lie past the bytes
    // in hand.
    for (std::size_t at = 12; at + 8 <= size;) {
        // Room is measured against the whole file, so with only a head in memory a data chunk
        // still counts the samples beyond it. Example: fileSize 1000 and a chunk at 36 leave room
        // 956, and a claimed 5000 is cut to 956.
        const std::uint64_t room = fileSize - at - 8;
        std::uint64_t length = le32(&bytes[at + 4]);
        if (length > room) {
            length = room;
            if (mend) putLe32(&bytes[at + 4], static_cast<std::uint32_t>(length));
        }
        const unsigned char* body = &bytes[at + 8];
        // The format fields are read only when all 16 bytes of its body are in hand.
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && length >= 16 && at + 24 <= size) {
            f.channels = le16(body + 2);
            f.rate = le32(body + 4);
            f.bits = le16(body + 14);
            f.haveFormat = true;
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            f.data = length;
            f.haveData = true;
            if (!mend) break; // the samples follow; nothing after them is needed
        }
        // length never exceeds room, so the step lands at most one pad byte past the file's end
        // and the walk ends.
        at += 8 + length + (length & 1);
    }
    return f;
}

// Compressed formats give at most two samples a byte.
std::uint64_t waveFrames(const WaveFormat& f) {
    // Bits below 4, zero included, count as 4, so no bit count divides by zero; callers refuse
    // zero channels first. Example: 176400 bytes of 16-bit stereo give 176400 * 8 / 32 = 44100
    // frames.
    return f.data * 8 / (std::max<std::uint16_t>(f.bits, 4) * f.channels);
}

} // namespace

std::string mendWave(std::vector<unsigned char>& bytes, int outputRate) {
    // isWaveData guarantees 12 bytes, so size - 8 cannot wrap.
    if (!isWaveData(bytes)) return "not a RIFF/WAVE file";
    const std::size_t size = bytes.size();
    // The RIFF size is cut to the bytes that follow it before the chunks are walked and cut in
    // turn.
    if (le32(&bytes[4]) > size - 8) putLe32(&bytes[4], static_cast<std::uint32_t>(size - 8));
    const WaveFormat f = scanWave(bytes, size, true);
    if (!f.haveFormat || !f.haveData) return "no format or no data chunk";
    if (f.channels == 0) return "no channels";
    if (f.rate < kMinSoundRate || f.rate > kMaxSoundRate)
        return "sample rate " + std::to_string(f.rate) + " Hz";
    // The size the mixer would hold: frames resampled to the output rate, at four bytes for each
    // 16-bit stereo frame. Example: 44100 frames at 22050 Hz played at 44100 Hz become 88200
    // frames, which is 352800 bytes. An output rate below 1 counts as 1.
    const std::uint64_t converted =
        waveFrames(f) * std::uint64_t(std::max(outputRate, 1)) / f.rate * 4;
    if (converted > kMaxSoundOutputBytes)
        return "too long: " + std::to_string(converted >> 20) + " MB once converted";
    return {};
}

std::optional<double> waveSeconds(const fs::path& file) {
    constexpr std::size_t kHead = 64 * 1024; // the chunks before the samples
    // Admitted like any sound: a pipe under a sound's name would block the read.
    const int fd = openAdmitted(file, MediaKind::sound, nullptr);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::vector<unsigned char> head(kHead);
    // The size comes from the same descriptor that was read, not from the path.
    const ssize_t got = ::fstat(fd, &st) == 0 ? ::pread(fd, head.data(), kHead, 0) : -1;
    ::close(fd);
    if (got < 0) return std::nullopt;
    head.resize(std::size_t(got));
    const std::uintmax_t fileSize = std::uintmax_t(st.st_size);
    if (!isWaveData(head)) return std::nullopt;
    // mend is false because the head is a copy, and the walk may stop at the data chunk.
    const WaveFormat f = scanWave(head, fileSize, false);
    if (!f.haveFormat || !f.haveData || f.channels == 0 || f.rate < kMinSoundRate ||
        f.rate > kMaxSoundRate)
        return std::nullopt;
    // Example: 44100 frames at 22050 Hz give 2.0 seconds.
    return double(waveFrames(f)) / f.rate;
}

namespace {

// Pictures, and any value outside the three kinds, get the picture cap.
std::uintmax_t capOf(MediaKind kind) {
    switch (kind) {
    case MediaKind::tune:
        return kMaxTuneBytes;
    case MediaKind::sound:
        return kMaxSoundBytes;
    case MediaKind::picture:
        break;
    }
    return kMaxPictureBytes;
}

AdmittedFile refuse(Refusal refusal, std::string why) {
    AdmittedFile file;
    file.refusal = refusal;
    file.why = std::move(why);
    return file;
}

// Reads until size bytes are in and retries interrupted reads. A file that ends early, or an
// error, leaves bytes cut to what arrived and returns false.
bool readWhole(int fd, std::vector<unsigned char>& bytes, std::size_t size) {
    bytes.resize(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, bytes.data() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += std::size_t(n);
    }
    bytes.resize(got);
    return got == size;
}

} // namespace

int openAdmitted(const fs::path& file, MediaKind kind, AdmittedFile* refusal) {
    auto refused = [&](Refusal r, std::string why) {
        if (refusal) *refusal = refuse(r, std::move(why));
        return -1;
    };
    // O_NONBLOCK: opening a named pipe with no writer would wait for one.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // A missing file, or a missing folder on the way to it, is told apart from every other failure
    // of open.
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR
                   ? refused(Refusal::missing, "ファイルがありません")
                   : refused(Refusal::unreadable, "ファイルを開けません");
    struct stat st {};
    // fstat on the opened descriptor judges the file behind this descriptor, not whatever the name
    // points at later.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refused(Refusal::notRegular, "普通のファイルではありません");
    }
    if (std::uintmax_t(st.st_size) > capOf(kind)) {
        ::close(fd);
        return refused(Refusal::tooLarge, "ファイルが大きすぎます");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A refusal the caller passed in is reset, so a reused AdmittedFile reads as admitted.
    if (refusal) *refusal = {};
    return fd;
}

AdmittedFile admitMediaFile(const fs::path& file, MediaKind kind, int soundRate) {
    AdmittedFile admitted;
    const int fd = openAdmitted(file, kind, &admitted);
    if (fd < 0) return admitted;
    struct stat st {};
    const bool whole =
        ::fstat(fd, &st) == 0 && readWhole(fd, admitted.bytes, std::size_t(st.st_size));
    ::close(fd);
    // A short read, as when the file shrank after fstat, counts as unreadable.
    if (!whole) return refuse(Refusal::unreadable, "ファイルを読めません");
    if (kind == MediaKind::tune && !isMidiData(admitted.bytes))
        return refuse(Refusal::wrongType, "MIDI ファイルではありません");
    if (kind == MediaKind::sound && !isWaveData(admitted.bytes))
        return refuse(Refusal::wrongType, "WAV ファイルではありません");
    // Without a rate (the default of 0) a sound is checked only for its RIFF/WAVE header and is
    // left as read.
    if (kind == MediaKind::sound && soundRate > 0) {
        if (const std::string problem = mendWave(admitted.bytes, soundRate); !problem.empty())
            return refuse(Refusal::unplayable, "再生できない WAV ファイルです（" + problem + "）");
    }
    return admitted;
}

std::vector<unsigned char> readHead(const fs::path& file, std::size_t count) {
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> head(count);
    // An unreadable file gives an empty vector; a short one gives the bytes it has, as gcount
    // tells.
    if (!in) return {};
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(count));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

std::optional<fs::path> findSoundFile(std::string_view name, const fs::path& currentDir,
                                      const fs::path& programDir) {
    if (name.empty()) return std::nullopt;
    std::error_code ec;
    const fs::path given(name);
    // A name with any folder part is used as given, relative to the working folder, and is never
    // searched for.
    if (given.has_parent_path() || given.is_absolute()) {
        if (fs::is_regular_file(given, ec)) return given;
        return std::nullopt;
    }
    // The current folder wins over the program's folder. An empty folder, as programDir gives on
    // failure, is skipped, and errors of is_regular_file count as not found.
    for (const auto& dir : {currentDir, programDir}) {
        if (dir.empty()) continue;
        const auto candidate = dir / given;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

fs::path programDir() {
    std::error_code ec;
    // Linux only: the link to the running executable; any failure gives an empty path.
    const auto exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

const std::vector<fs::path>& soundFontCandidates() {
    // Built once on the first call and kept for the program's life.
    static const std::vector<fs::path> candidates{
        "/usr/share/sounds/sf2/default-GM.sf2",     "/usr/share/sounds/sf3/default-GM.sf3",
        "/usr/share/sounds/sf2/TimGM6mb.sf2",       "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/sounds/sf3/FluidR3Mono_GM.sf3", "/usr/share/soundfonts/default.sf2",
        "/usr/share/soundfonts/FluidR3_GM.sf2",
    };
    return candidates;
}

std::optional<fs::path> findSoundFont(std::span<const fs::path> candidates) {
    std::error_code ec;
    // A link to a regular file counts, since is_regular_file follows links.
    for (const auto& file : candidates)
        if (fs::is_regular_file(file, ec)) return file;
    return std::nullopt;
}

} // namespace media
