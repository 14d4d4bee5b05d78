#pragma once
// What a picture file is, told by its first bytes and never by its name: a
// PNG named ".jpg" is a PNG.
#include <filesystem>
#include <string>
#include <string_view>

namespace photos {

enum class PictureFormat {
    unknown, // not a picture of ours, or unreadable
    jpeg,
    bmp,
    gif,
    png,
    webp,
    heif, // HEIC and AVIF alike: the HEIF container
};

PictureFormat formatOfBytes(std::string_view head); // the first 32 bytes are enough
// unknown too for a file the media layer's admission rule refuses.
PictureFormat formatOf(const std::filesystem::path& file);

// Why a picture file is past the cap that every reader of pictures keeps to
// (media::kMaxPictureBytes), in Japanese; empty when it is not. A picture
// copied into the album as it is meets the same cap.
std::string overFileCap(const std::filesystem::path& file);
std::string fileCapText();

// Pictures the album stores as JPEG: the viewers of the album format read
// BMP, JPEG and GIF only.
bool isConverted(PictureFormat format);

} // namespace photos
