#include "photos/Exif.h"

#include <cstdint>

namespace photos {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

class TiffReader {
  public:
    TiffReader(std::string_view bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}
    bool has(std::size_t offset, std::size_t size) const {
        return offset <= bytes_.size() && size <= bytes_.size() - offset;
    }
    std::uint32_t read(std::size_t offset, int size) const {
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i) {
            const auto byte =
                std::uint8_t(bytes_[offset + std::size_t(bigEndian_ ? i : size - 1 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    }

  private:
    std::string_view bytes_;
    bool bigEndian_;
};

} // namespace

int exifOrientation(std::string_view exif) {
    if (exif.starts_with(std::string_view("Exif\0\0", 6))) exif.remove_prefix(6);
    if (exif.size() < 8) return 1;
    const bool bigEndian = exif.starts_with("MM\0*");
    if (!bigEndian && !exif.starts_with("II*\0")) return 1;
    const TiffReader tiff(exif, bigEndian);
    const std::size_t directory = tiff.read(4, 4);
    if (!tiff.has(directory, 2)) return 1;
    const std::uint32_t entries = tiff.read(directory, 2);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + 12 * std::size_t(i);
        if (!tiff.has(entry, 12)) return 1;
        if (tiff.read(entry, 2) != kOrientationTag) continue;
        if (tiff.read(entry + 2, 2) != kShortType || tiff.read(entry + 4, 4) < 1) return 1;
        const std::uint32_t value = tiff.read(entry + 8, 2);
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

} // namespace photos
