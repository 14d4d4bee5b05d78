#pragma once
// PNG chunks written by hand, for files a PNG writer would never make.
#include <cstdint>
#include <string>

namespace testsupport {

inline const std::string kPngSignature("\x89PNG\r\n\x1A\n", 8);

inline std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= std::uint8_t(byte);
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// A chunk of that type holding data, with its length and its CRC.
inline std::string pngChunk(const std::string& type, const std::string& data) {
    auto be = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    return be(std::uint32_t(data.size())) + type + data + be(crc32(type + data));
}

} // namespace testsupport
