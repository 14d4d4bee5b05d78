#pragma once
// The album's copy of a picture turned by quarter turns; the user's file is
// only read. A JPEG by its orientation (photos/JpegOrientation.h), a BMP and a
// GIF pixel for pixel in their own format, a phone picture as it is converted
// (photos::convertToJpeg), so it is encoded once.
#include <QImage>
#include <cstdint>
#include <filesystem>
#include <string>

namespace photos {

// An image turned clockwise by quarterTurns (negative: to the left).
QImage turnedImage(const QImage& image, int quarterTurns);

// Why the picture cannot be turned, in Japanese; empty when it can. Reads no
// more than its headers, so the window's thread may ask.
std::string turnProblem(const std::filesystem::path& file);

struct TurnedPicture {
    // The turned file's bytes; for a JPEG only those before its scan, which
    // the file's own bytes from restFrom on follow unchanged.
    std::string bytes;
    std::int64_t restFrom = -1; // -1: bytes is the whole file
    std::string error;          // Japanese
    bool ok() const { return error.empty(); }
};

// A JPEG, BMP or GIF turned clockwise by quarterTurns, as the album stores
// it. A phone picture is turned by convertToJpeg instead.
TurnedPicture turnPicture(const std::filesystem::path& file, int quarterTurns);

} // namespace photos
