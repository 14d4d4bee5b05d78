#pragma once
// The decoders behind photos/Photo.h, one a format family; each gives the
// picture as stored, with what is still to be done to make it upright sRGB.
#include "photos/Colour.h"

#include <QImage>
#include <QSize>
#include <filesystem>
#include <string>

namespace photos::detail {

struct Decoded {
    QImage image;              // as decoded, maybe with transparency; null on failure
    QSize naturalSize;         // the whole picture's upright size
    ColourDescription colours; // of the pixels in image
    int orientation = 1;       // EXIF orientation still to apply
    std::string error;         // Japanese, when image is null
};

// A camera never comes near this; a 108 MP photo is 12000 x 9000.
inline constexpr qint64 kMaxPixels = qint64(16384) * 16384;

// The size to decode a picture of natural size at for box: fitted inside it,
// never larger than the picture; the picture's own size for an invalid box.
QSize sizeForBox(QSize natural, QSize box);

std::string tooLarge(QSize size);
inline const std::string kNotAPicture = "画像ファイルとして読み込めません。";
inline const std::string kBroken = "画像のデータが壊れているか、途中で切れています。";

Decoded decodeHeif(const std::filesystem::path& file, QSize box); // HEIC and AVIF
Decoded decodeWebp(const std::filesystem::path& file, QSize box);
Decoded decodePng(const std::filesystem::path& file, QSize box);
Decoded decodeWithQt(const std::filesystem::path& file, QSize box); // JPEG, BMP, GIF

} // namespace photos::detail
