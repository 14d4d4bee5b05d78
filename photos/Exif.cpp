/*
 * Opens the EXIF block as TIFF and looks through the first directory for the orientation tag. Its
 * value is kept only when the entry is a SHORT with a count of at least one and the value is
 * between 1 and 8; anything else leaves 1.
 */
#include "photos/Exif.h"

#include "formats/Tiff.h"

#include <cstdint>

namespace photos {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

} // namespace

int exifOrientation(std::string_view exif) {
    const std::optional<formats::Tiff> tiff = formats::Tiff::open(exif);
    if (!tiff) return 1;
    int orientation = 1;
    tiff->entries(tiff->firstDirectory(), [&](std::uint16_t tag, std::size_t entry) {
        if (tag != kOrientationTag) return true;
        // A TIFF entry holds the type at byte 2, the count at byte 4 and an inline value at byte
        // 8.
        if (tiff->read(entry + 2, 2) == kShortType && tiff->read(entry + 4, 4) >= 1) {
            const std::uint32_t value = tiff->read(entry + 8, 2);
            if (value >= 1 && value <= 8) orientation = int(value);
        }
        return false;
    });
    return orientation;
}

} // namespace photos
