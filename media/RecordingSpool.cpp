/*
 * Writes a recording as it is made into a 16-bit mono PCM WAV with a fixed 44-byte header, so both
 * sizes sit at known offsets and can be rewritten after each append. SpoolFile owns the
 * descriptor: open creates the file with an empty header, append writes samples after those
 * already there and then the sizes, and close releases it. mendSpool repairs a file left by a
 * killed program after checking its fixed header. sameWaveSound compares two WAV files by their
 * format and samples alone, using a chunk walk of its own.
 */
#include "media/RecordingSpool.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace media {

namespace fs = std::filesystem;

namespace {

// The spool's fixed header: RIFF size at 4, data size at 40, samples from 44.
constexpr std::size_t kHeaderBytes = 44;
constexpr std::size_t kRiffSizeAt = 4;
constexpr std::size_t kDataSizeAt = 40;

void putLe(unsigned char* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint32_t le16(const unsigned char* at) {
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8;
}

std::uint32_t le32(const unsigned char* at) {
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
           std::uint32_t(at[3]) << 24;
}

// The rate is in frames a second, and the byte rate is twice it for one channel of two bytes.
// Example: 44100 Hz gives 88200 bytes a second.
std::array<unsigned char, kHeaderBytes> header(int rate, std::uint32_t dataBytes) {
    std::array<unsigned char, kHeaderBytes> h{};
    std::memcpy(&h[0], "RIFF", 4);
    putLe(&h[kRiffSizeAt], 36 + dataBytes, 4);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    putLe(&h[16], 16, 4);                                   // the format chunk's size
    putLe(&h[20], 1, 2);                                    // PCM
    putLe(&h[22], 1, 2);                                    // mono
    putLe(&h[24], static_cast<std::uint32_t>(rate), 4);     //
    putLe(&h[28], static_cast<std::uint32_t>(rate) * 2, 4); // bytes a second
    putLe(&h[32], 2, 2);                                    // bytes a frame
    putLe(&h[34], 16, 2);                                   // bits a sample
    std::memcpy(&h[36], "data", 4);
    putLe(&h[kDataSizeAt], dataBytes, 4);
    return h;
}

// pwrite at an offset leaves the file position alone, so header and samples can be written in any
// order. Short writes go on from where they stopped, and an interrupted call is retried.
bool writeAll(int fd, const void* bytes, std::size_t size, off_t at) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, p, size, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
        at += n;
    }
    return true;
}

// dataBytes must stay within the limit append keeps, so that the cast and 36 + data fit 32 bits;
// the RIFF size counts the 36 header bytes after its own field.
bool updateSizes(int fd, std::uint64_t dataBytes) {
    unsigned char size[4];
    const auto data = static_cast<std::uint32_t>(dataBytes);
    putLe(size, 36 + data, 4);
    if (!writeAll(fd, size, 4, kRiffSizeAt)) return false;
    putLe(size, data, 4);
    return writeAll(fd, size, 4, kDataSizeAt);
}

// A file that cannot be read gives an empty string, which waveParts refuses.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct WaveParts {
    std::string_view format; // the fmt chunk's body
    std::string_view data;   // the samples, cut to what the file holds
};

// Chunk lengths are cut to the bytes held, so a copy cut short yields its samples so far. A data
// chunk before any format chunk gives nullopt, as does a file without data.
std::optional<WaveParts> waveParts(std::string_view bytes) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
        return std::nullopt;
    WaveParts parts;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string_view id = bytes.substr(at, 4);
        const std::size_t length = std::min<std::size_t>(
            le32(reinterpret_cast<const unsigned char*>(bytes.data() + at + 4)),
            bytes.size() - at - 8);
        const std::string_view body = bytes.substr(at + 8, length);
        if (id == "fmt ") parts.format = body;
        if (id == "data") {
            parts.data = body;
            return parts.format.empty() ? std::nullopt : std::optional(parts);
        }
        at += 8 + length + (length & 1);
    }
    return std::nullopt;
}

} // namespace

bool SpoolFile::open(const fs::path& file, int rate) {
    // An open spool is closed first, so open on an open SpoolFile starts a new file.
    close();
    // A new file: whatever lay at the name goes, a link without what it
    // points at, and an older spool without its samples.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return false;
    // O_EXCL with O_NOFOLLOW fails if anything, link or not, appeared at the name after the
    // unlink; mode 0600 keeps the file to its owner.
    fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) return false;
    dataBytes_ = 0;
    const auto h = header(rate, 0);
    if (!writeAll(fd_, h.data(), h.size(), 0)) {
        close();
        return false;
    }
    return true;
}

bool SpoolFile::append(std::span<const std::int16_t> samples) {
    if (fd_ < 0) return false;
    // An empty append succeeds without touching the file.
    if (samples.empty()) return true;
    // WAV sizes are 32 bits: a recording past 6 hours keeps its first 6 hours.
    constexpr std::uint64_t kMaxData = 0xFFFFFFFFull - 36 - 1;
    const std::uint64_t bytes = samples.size_bytes();
    // A block that would pass the limit is refused whole, so the header never claims more than 32
    // bits can hold.
    if (dataBytes_ + bytes > kMaxData) return false;
    // Samples go right after those already kept. If this write fails, dataBytes_ stays as it was
    // and the next append writes over the same place.
    if (!writeAll(fd_, samples.data(), bytes, static_cast<off_t>(kHeaderBytes + dataBytes_)))
        return false;
    dataBytes_ += bytes;
    // The sizes follow only once the samples are on disk, so a kill in between leaves a header
    // that claims less than the file holds, which mendSpool mends.
    return updateSizes(fd_, dataBytes_);
}

void SpoolFile::close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

std::optional<std::size_t> mendSpool(const fs::path& file) {
    // O_NOFOLLOW refuses a link, and O_NONBLOCK keeps a pipe at the name from blocking the open;
    // S_ISREG then refuses anything that is not a regular file.
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::array<unsigned char, kHeaderBytes> h{};
    const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      std::uint64_t(st.st_size) >= kHeaderBytes &&
                      ::pread(fd, h.data(), h.size(), 0) == ssize_t(h.size());
    // Only what a spool's own header says: a format chunk of 16 bytes, PCM,
    // mono, 16 bits in frames of 2 bytes, "data" at once.
    if (!read || std::memcmp(&h[0], "RIFF", 4) != 0 || std::memcmp(&h[8], "WAVEfmt ", 8) != 0 ||
        std::memcmp(&h[36], "data", 4) != 0 || le32(&h[16]) != 16 || le16(&h[20]) != 1 ||
        le16(&h[22]) != 1 || le16(&h[32]) != 2 || le16(&h[34]) != 16) {
        ::close(fd);
        return std::nullopt;
    }
    // Samples are whole 2-byte frames, so an odd trailing byte is dropped, and the total stays
    // within the 32-bit limit append keeps. Example: a file of 1045 bytes holds 1001 after the
    // header, so data is 1000 bytes, the file is cut to 1044 and 500 samples are returned.
    const std::uint64_t data = std::min<std::uint64_t>(
        (std::uint64_t(st.st_size) - kHeaderBytes) & ~std::uint64_t(1), 0xFFFFFFFFull - 36 - 1);
    // The file is truncated only when its size differs from header plus data.
    const bool mended =
        updateSizes(fd, data) && (std::uint64_t(st.st_size) == kHeaderBytes + data ||
                                  ::ftruncate(fd, static_cast<off_t>(kHeaderBytes + data)) == 0);
    ::close(fd);
    if (!mended) return std::nullopt;
    return static_cast<std::size_t>(data / 2);
}

bool sameWaveSound(const fs::path& a, const fs::path& b) {
    // Headers differ by a few chunks at most; anything else is another sound,
    // and neither a pipe nor a device is read.
    constexpr std::uintmax_t kHeaderSlack = 64 * 1024;
    std::error_code ec1, ec2;
    // symlink_status does not follow links, so a link at either name is refused.
    if (!fs::is_regular_file(fs::symlink_status(a, ec1)) ||
        !fs::is_regular_file(fs::symlink_status(b, ec2)))
        return false;
    const std::uintmax_t sizeA = fs::file_size(a, ec1), sizeB = fs::file_size(b, ec2);
    // Files whose sizes differ by more than 64 KiB are taken as different sounds and are never
    // read whole.
    if (ec1 || ec2 || (sizeA > sizeB ? sizeA - sizeB : sizeB - sizeA) > kHeaderSlack) return false;
    const std::string first = readAll(a);
    const std::string second = readAll(b);
    const auto x = waveParts(first);
    const auto y = waveParts(second);
    // The first 16 bytes of a PCM format body hold encoding, channels, rate, byte rate, frame size
    // and bits; extra format bytes are not compared. The samples must match byte for byte.
    return x && y && x->format.substr(0, 16) == y->format.substr(0, 16) && x->data == y->data;
}

} // namespace media
