#pragma once
// PNG chunks from the header to the end: each chunk's length checked against
// the file before it is stepped over or read.
#include "formats/Bytes.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace formats::png {

inline constexpr std::uint32_t kMaxLength = 0x7FFFFFFF; // the format's own limit
// More chunks than a 256 MB file of image data in 256-byte pieces holds.
inline constexpr int kMaxChunks = 1 << 20;

bool hasSignature(std::string_view head);

struct Chunk {
    std::string type; // four letters
    std::uint64_t data = 0;
    std::uint32_t length = 0;
};

// Each chunk from the first, which must be IHDR, to IEND, until visit returns
// false. False when the chunks break off first: a length past the format's
// limit or the file (its data and CRC), no IHDR first, more than kMaxChunks.
bool chunks(const Bytes& file, const std::function<bool(const Chunk&)>& visit);

struct Header {
    std::uint32_t width = 0, height = 0;
};

// The IHDR chunk's size, when it is the first chunk, whole, and names a
// picture of at least one pixel.
std::optional<Header> header(const Bytes& file);

// Where an eXIf chunk is looked for: a decoder takes the orientation only from
// one before the image data; the time a photo was taken may come after.
enum class ExifPlace { beforePixels, anywhere };

// The first eXIf chunk's data, at most cap bytes of it; nothing when there is
// none or its length runs past the file.
std::optional<std::string> exif(const Bytes& file, ExifPlace where, std::uint32_t cap);

} // namespace formats::png
