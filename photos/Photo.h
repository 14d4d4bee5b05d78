#pragma once
// Pictures from cameras and phones, whatever their format (HEIC, AVIF, PNG,
// WebP, JPEG, BMP, GIF, told by content): decoded for a box on screen, or
// converted to the upright sRGB JPEG an album stores.
#include <QImage>
#include <QSize>
#include <filesystem>
#include <string>

namespace photos {

struct Picture {
    QImage image;      // upright, opaque; null when nothing could be read
    QSize naturalSize; // the whole picture's upright size in pixels
    std::string error; // Japanese: why nothing could be read
    bool ok() const { return !image.isNull(); }
};

// The picture reduced to fit box (pixels), never enlarged; an invalid box
// gives the picture at its own size. HEIC, AVIF, PNG and WebP come out as
// they are stored in an album: in sRGB, on white, the first frame of an
// animation. JPEG, BMP and GIF come out as the viewer shows them.
Picture decodeForBox(const std::filesystem::path& file, QSize box);

struct ConvertedPhoto {
    std::string jpeg;  // the JPEG file's bytes; empty on failure
    int quality = 0;   // the JPEG quality chosen
    std::string error; // Japanese: why the picture could not be converted
    bool ok() const { return !jpeg.empty(); }
};

// The picture at its own size as an upright sRGB JPEG on white, at the lowest
// quality that keeps it (photos/JpegQuality.h), turned clockwise by
// quarterTurns before it is encoded. Reads file, writes nothing.
ConvertedPhoto convertToJpeg(const std::filesystem::path& file, int quarterTurns = 0);

} // namespace photos
