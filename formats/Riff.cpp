/*
 * Walks the chunks of a WebP RIFF container, bounded by the smaller of its declared size and the
 * file. webpChunk builds on that walk with a visitor that stops at the first matching fourcc.
 */
#include "formats/Riff.h"

#include <algorithm>

namespace formats::riff {

bool isWebp(std::string_view head) {
    return head.size() >= 12 && head.starts_with("RIFF") && head.substr(8, 4) == "WEBP";
}

bool webpChunks(const Bytes& file, const std::function<bool(const Chunk&)>& visit) {
    const std::optional<std::string> head = file.take(0, 12, 12);
    if (!head || !isWebp(*head)) return false;
    // The container ends where it says, or where the file does.
    const std::uint64_t end = std::min(std::uint64_t(8) + littleEndian(*head, 4, 4), file.size());
    std::uint64_t at = 12;
    for (int count = 0; count < kMaxChunks && at < end; ++count) {
        // Fewer than 8 bytes left cannot hold a chunk header.
        if (end - at < 8) return false;
        const std::optional<std::string> chunkHead = file.take(at, 8, 8);
        if (!chunkHead) return false;
        Chunk chunk{chunkHead->substr(0, 4), at + 8, littleEndian(*chunkHead, 4, 4)};
        if (chunk.length > end - chunk.data) return false;
        if (!visit(chunk)) return true;
        // An odd length is followed by a pad byte, so a 5-byte chunk with data at 20 leads to the
        // next chunk at 26.
        at = chunk.data + chunk.length + (chunk.length & 1);
    }
    // Running out of container is a success, even when the last pad byte lies past end. Stopping
    // at kMaxChunks with bytes left is a failure.
    return at >= end;
}

std::optional<std::string> webpChunk(const Bytes& file, std::string_view fourcc,
                                     std::uint32_t cap) {
    std::optional<std::string> found;
    webpChunks(file, [&](const Chunk& chunk) {
        if (chunk.fourcc != fourcc) return true;
        // At most cap bytes of the first match are taken, and any later chunk of the same fourcc
        // is ignored.
        found = file.take(chunk.data, std::min(chunk.length, cap), cap);
        return false;
    });
    return found;
}

} // namespace formats::riff
