#pragma once
// A file's bytes as the format readers see them: its length, and what lies at
// an offset. Every reader below checks a length its header claims against the
// bytes left in the file and a cap of its own before anything is read, so a
// few crafted bytes never make a large read.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace formats {

class Bytes {
  public:
    virtual ~Bytes() = default;
    virtual std::uint64_t size() const = 0;
    // count bytes from offset, fewer only where reading fails; never asked
    // for more than the file holds.
    virtual std::string readAt(std::uint64_t offset, std::size_t count) const = 0;

    // The count bytes at offset when they lie within the file and count is
    // no more than cap; nothing otherwise, and then nothing is read.
    std::optional<std::string> take(std::uint64_t offset, std::uint64_t count,
                                    std::uint64_t cap) const;
};

// Bytes already in memory (a test's, or a block cut from a file).
class InMemory final : public Bytes {
  public:
    explicit InMemory(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::string readAt(std::uint64_t offset, std::size_t count) const override;

  private:
    std::string_view bytes_;
};

// Unsigned fields of size bytes (1 to 4) at at; the caller has checked that
// they are there.
std::uint32_t bigEndian(std::string_view bytes, std::size_t at, int size);
std::uint32_t littleEndian(std::string_view bytes, std::size_t at, int size);

} // namespace formats
