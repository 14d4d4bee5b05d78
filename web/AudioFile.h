#pragma once
// Sound for the web page: AAC in an MP4 (.m4a) file held in memory, a format
// every current browser plays by itself. Chosen over MP3 for its size at the
// same quality (bench/README.md).
#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace web {

inline constexpr int kTuneBitRate = 64000;  // stereo, bits per second
inline constexpr int kSoundBitRate = 48000; // per file; a mono sound is encoded mono

// Samples at rate Hz, left and right of the same length, in [-1, 1]. A sound
// whose channels are equal is encoded as one. nullopt with error set when
// FFmpeg refuses, or when cancel was set while encoding.
std::optional<std::string> encodeM4a(const std::vector<float>& left,
                                     const std::vector<float>& right, int rate, int bitRate,
                                     std::string* error, const std::atomic<bool>* cancel = nullptr);

} // namespace web
