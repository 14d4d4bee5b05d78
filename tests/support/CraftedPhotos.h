#pragma once
// Photos of a few bytes whose EXIF chunk claims 4 GB: a PNG of 95 bytes and a
// WebP of 52, as a hostile file would be.
#include "tests/support/PngChunks.h"

#include <cstdint>
#include <string>

namespace testsupport {

// A 1 x 1 PNG (its pixels in a stored zlib block), then an eXIf chunk that
// claims 4 GB and holds 27 bytes: 95 bytes.
inline std::string craftedPng() {
    using namespace std::string_literals;
    const std::string ihdr = "\0\0\0\1\0\0\0\1\x08\x02\0\0\0"s;
    // A filter byte and one red pixel, stored; then its Adler-32.
    const std::string row = "\0\xFF\0\0"s;
    std::uint32_t a = 1, b = 0;
    for (const char byte : row) {
        a = (a + std::uint8_t(byte)) % 65521;
        b = (b + a) % 65521;
    }
    const std::uint32_t adler = b << 16 | a;
    const std::string zlib =
        "\x78\x01\x01\x04\x00\xFB\xFF"s + row +
        std::string{char(adler >> 24), char(adler >> 16), char(adler >> 8), char(adler)};
    return kPngSignature + pngChunk("IHDR", ihdr) + pngChunk("IDAT", zlib) + "\xFF\xFF\xFF\xF0"s +
           "eXIf" + "Exif\0\0II*\0"s + std::string(17, '\0');
}

// A lossless 1 x 1 WebP, then an EXIF chunk that claims 4 GB and holds 10
// bytes: 52 bytes.
inline std::string craftedWebp() {
    using namespace std::string_literals;
    const std::string lossless = "VP8L\x0E\0\0\0\x2f"s + std::string(13, '\0');
    const std::string exif = "EXIF\xF0\xFF\xFF\xFF"s + "Exif\0\0II*\0"s;
    const std::string chunks = "WEBP" + lossless + exif;
    const auto size = std::uint32_t(chunks.size());
    return "RIFF" + std::string{char(size), char(size >> 8), char(size >> 16), char(size >> 24)} +
           chunks;
}

} // namespace testsupport
