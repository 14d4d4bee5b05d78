#pragma once
// The orientation tag of an EXIF block, as PNG (eXIf) and WebP (EXIF) carry it.
#include <string_view>

namespace photos {

// 1 to 8 as EXIF numbers them; 1 (upright) when the block has no valid tag.
// The block is a TIFF header and its directories, optionally after "Exif\0\0".
int exifOrientation(std::string_view exif);

} // namespace photos
