#pragma once
// A TIFF structure as an EXIF block holds it: the header, the directories and
// their entries, every offset checked against the block's end.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace formats {

// The most of an EXIF block a reader takes from a PNG or WebP chunk: a JPEG
// carries at most 64 KiB of one, and a converted photo brings no more.
inline constexpr std::uint32_t kMaxExifBytes = 1 << 20;

class Tiff {
  public:
    static constexpr std::uint16_t kAsciiType = 2;
    static constexpr std::uint32_t kMaxEntries = 1000; // no real directory has more

    // The block's TIFF header read, after "Exif\0\0" when it starts so;
    // nullopt when it is no TIFF.
    static std::optional<Tiff> open(std::string_view exif) {
        if (exif.starts_with(std::string_view("Exif\0\0", 6))) exif.remove_prefix(6);
        if (exif.size() < 8) return std::nullopt;
        const bool big = exif.starts_with(std::string_view("MM\0*", 4));
        if (!big && !exif.starts_with(std::string_view("II*\0", 4))) return std::nullopt;
        return Tiff(exif, big);
    }
    bool has(std::size_t offset, std::size_t size) const {
        return offset <= bytes_.size() && size <= bytes_.size() - offset;
    }
    std::uint32_t read(std::size_t offset, int size) const {
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i)
            value = (value << 8) |
                    std::uint8_t(bytes_[offset + std::size_t(bigEndian_ ? i : size - 1 - i)]);
        return value;
    }
    // The text of an ASCII entry up to its first NUL; empty when it is none.
    std::string text(std::size_t entry) const {
        if (read(entry + 2, 2) != kAsciiType) return {};
        const std::size_t count = read(entry + 4, 4);
        const std::size_t at = count <= 4 ? entry + 8 : read(entry + 8, 4);
        if (!has(at, count)) return {};
        const std::string_view value = bytes_.substr(at, count);
        return std::string(value.substr(0, value.find('\0')));
    }
    bool bigEndian() const { return bigEndian_; }
    // The offset of the first directory.
    std::size_t firstDirectory() const { return read(4, 4); }
    // The count of entries of the directory at offset when every entry and
    // the offset of the next directory lie within the block and there are no
    // more than kMaxEntries; nothing otherwise.
    std::optional<std::uint32_t> wholeDirectory(std::size_t directory) const {
        if (!has(directory, 2)) return std::nullopt;
        const std::uint32_t count = read(directory, 2);
        if (count > kMaxEntries || !has(directory + 2, 12 * std::size_t(count) + 4))
            return std::nullopt;
        return count;
    }
    // The offset of the next directory, after the entries of a whole one.
    std::size_t nextDirectory(std::size_t directory, std::uint32_t count) const {
        return read(directory + 2 + 12 * std::size_t(count), 4);
    }
    // Each entry of the directory at offset, with the entry's offset in the
    // block, until visit returns false.
    template <class Visit> void entries(std::size_t directory, Visit visit) const {
        if (!has(directory, 2)) return;
        const std::uint32_t count = read(directory, 2);
        for (std::uint32_t i = 0; i < count && i < kMaxEntries; ++i) {
            const std::size_t entry = directory + 2 + 12 * std::size_t(i);
            if (!has(entry, 12)) return;
            if (!visit(std::uint16_t(read(entry, 2)), entry)) return;
        }
    }

  private:
    Tiff(std::string_view bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

    std::string_view bytes_;
    bool bigEndian_;
};

} // namespace formats
