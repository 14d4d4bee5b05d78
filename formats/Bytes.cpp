/*
 * Reads ranges of a file's bytes behind a bounds and cap check: take() refuses a range before
 * calling the virtual readAt(), and InMemory serves bytes from a view it does not own.
 */
#include "formats/Bytes.h"

namespace formats {

std::optional<std::string> Bytes::take(std::uint64_t offset, std::uint64_t count,
                                       std::uint64_t cap) const {
    const std::uint64_t total = size();
    // The order avoids overflow: offset is checked against total first, so total - offset cannot
    // wrap, and count is compared with that remainder instead of adding offset + count.
    if (count > cap || offset > total || count > total - offset) return std::nullopt;
    std::string bytes = readAt(offset, std::size_t(count));
    if (bytes.size() != count) return std::nullopt;
    return bytes;
}

std::string InMemory::readAt(std::uint64_t offset, std::size_t count) const {
    if (offset >= bytes_.size()) return {};
    return std::string(bytes_.substr(std::size_t(offset), count));
}

std::uint32_t bigEndian(std::string_view bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | std::uint8_t(bytes[at + std::size_t(i)]);
    return value;
}

std::uint32_t littleEndian(std::string_view bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | std::uint8_t(bytes[at + std::size_t(i)]);
    return value;
}

} // namespace formats
