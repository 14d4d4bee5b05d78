#pragma once
// The chunks of a RIFF container as WebP uses it: each chunk's length checked
// against the container's own length and the file before it is stepped over
// or read.
#include "formats/Bytes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace formats::riff {

// Far more chunks than a still picture or an animation of thousands of frames.
inline constexpr int kMaxChunks = 1 << 16;

bool isWebp(std::string_view head); // "RIFF", its length, "WEBP"

struct Chunk {
    std::string fourcc;
    std::uint64_t data = 0;
    std::uint32_t length = 0; // without the pad byte of an odd length
};

// Each chunk of a WebP file in order, until visit returns false. False when
// the chunks break off first: no WebP, a chunk running past the container or
// the file, or more than kMaxChunks.
bool webpChunks(const Bytes& file, const std::function<bool(const Chunk&)>& visit);

// The first chunk of that fourcc, at most cap bytes of its data; nothing when
// there is none, or it runs past the container or the file.
std::optional<std::string> webpChunk(const Bytes& file, std::string_view fourcc, std::uint32_t cap);

} // namespace formats::riff
