/*
 * Walks the chunks of a PNG file after its 8-byte signature, and reads the IHDR size and the eXIf
 * data through that walk. header and exif pass chunks a visitor that keeps its result in a
 * captured optional and returns false to end the walk early.
 */
#include "formats/Png.h"

namespace formats::png {
namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1A\n", 8);

} // namespace

bool hasSignature(std::string_view head) {
    return head.starts_with(kSignature);
}

bool chunks(const Bytes& file, const std::function<bool(const Chunk&)>& visit) {
    if (file.take(0, kSignature.size(), kSignature.size()) != kSignature) return false;
    std::uint64_t at = kSignature.size();
    for (int count = 0; count < kMaxChunks; ++count) {
        const std::optional<std::string> head = file.take(at, 8, 8);
        if (!head) return false;
        const std::uint32_t length = bigEndian(*head, 0, 4);
        Chunk chunk{head->substr(4, 4), at + 8, length};
        // A chunk at 8 with length 13 has its data at 16 and ends at 33. The sum is 64-bit, so a
        // length near 2^32 cannot wrap.
        const std::uint64_t end = chunk.data + length + 4; // the data and the CRC
        if (length > kMaxLength || end > file.size()) return false;
        // The first chunk must be IHDR, and no later chunk may be.
        if ((count == 0) != (chunk.type == "IHDR")) return false;
        // Both a refusing visit and IEND end the walk as a success.
        if (!visit(chunk) || chunk.type == "IEND") return true;
        at = end;
    }
    // kMaxChunks chunks with no IEND among them counts as a broken file.
    return false;
}

std::optional<Header> header(const Bytes& file) {
    std::optional<Header> found;
    chunks(file, [&](const Chunk& chunk) {
        // This visitor always returns false, so it only ever sees the first chunk, which chunks
        // has already required to be IHDR.
        if (chunk.length < 13) return false;
        if (const std::optional<std::string> fields = file.take(chunk.data, 8, 8)) {
            const Header size{bigEndian(*fields, 0, 4), bigEndian(*fields, 4, 4)};
            if (size.width > 0 && size.height > 0 && size.width <= kMaxLength &&
                size.height <= kMaxLength)
                found = size;
        }
        return false;
    });
    return found;
}

std::optional<std::string> exif(const Bytes& file, ExifPlace where, std::uint32_t cap) {
    std::optional<std::string> found;
    chunks(file, [&](const Chunk& chunk) {
        // With beforePixels, the first IDAT ends the search, so an eXIf chunk after the image data
        // is never found.
        if (chunk.type == "IDAT" && where == ExifPlace::beforePixels) return false;
        if (chunk.type != "eXIf") return true;
        // The length is clipped to cap, so a 2,000,000-byte chunk read with cap kMaxExifBytes
        // yields its first 1,048,576 bytes.
        found = file.take(chunk.data, std::min(chunk.length, cap), cap);
        return false;
    });
    return found;
}

} // namespace formats::png
