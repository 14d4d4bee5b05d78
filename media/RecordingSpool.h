#pragma once
// A recording kept on disk while it is made: a 16-bit mono WAV file whose
// header is brought up to date at every flush, so a program killed in the middle
// of a recording leaves a playable file of all but its last moments.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace media {

// How often the recorder hands what it heard to the spool: a kill loses at most
// this much, and what the capture device still held.
inline constexpr int kSpoolIntervalMs = 250;

class SpoolFile {
  public:
    SpoolFile() = default;
    ~SpoolFile() { close(); }
    SpoolFile(const SpoolFile&) = delete;
    SpoolFile& operator=(const SpoolFile&) = delete;

    // Makes file anew with an empty sound of rate, never writing through a
    // link or into what lay at the name before; false when it cannot.
    bool open(const std::filesystem::path& file, int rate);
    bool isOpen() const { return fd_ >= 0; }
    // Appends samples, then the header's sizes follow; false when the disk refused.
    bool append(std::span<const std::int16_t> samples);
    void close();

  private:
    int fd_ = -1;
    std::uint64_t dataBytes_ = 0;
};

// Mends the header of a spool a killed program left: its sizes are made to
// match the whole samples the file holds. The number of samples, or nullopt
// when there is no such file or it is no spool (a link, another kind of WAV:
// those are never written to).
std::optional<std::size_t> mendSpool(const std::filesystem::path& file);

// Whether two WAV files hold the same samples in the same format, whatever
// other chunks either carries.
bool sameWaveSound(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace media
