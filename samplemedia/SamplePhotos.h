#pragma once
// Phone pictures made on the spot: HEIC and AVIF through libheif's encoder
// (with a rotation, an ICC profile or nclx primaries), WebP stills and
// animations through libwebp, PNG with an eXIf chunk, and the Display P3
// profile, made with lcms2.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

namespace samplemedia {

struct HeifOptions {
    bool av1 = false;        // AVIF instead of HEIC
    int quality = 90;        // 0 to 100; 100 with lossless
    bool lossless = false;   //
    int orientation = 1;     // EXIF-style; written as irot and imir boxes
    int exifOrientation = 0; // an EXIF block with this orientation too, when not 0
    std::string icc = {};    // an ICC profile, when not empty
    int nclxPrimaries = 0;   // H.273 colour primaries in an nclx box, when not 0
};

// Writes image (RGB, or RGBA when it has transparency) as HEIF; false on failure.
bool writeHeif(const std::filesystem::path& file, const QImage& image, const HeifOptions& options);

struct WebpOptions {
    int exifOrientation = 0; // an EXIF chunk with this orientation, when not 0
    std::string icc = {};    // an ICCP chunk, when not empty
};

// One frame a still picture, several an animation of 100 ms frames; lossless.
bool writeWebp(const std::filesystem::path& file, const std::vector<QImage>& frames,
               const WebpOptions& options = {});

// A PNG of image (with its colour space as an iCCP chunk, as Qt writes it),
// with an eXIf chunk of this orientation when not 0.
bool writePng(const std::filesystem::path& file, const QImage& image, int exifOrientation = 0);

// Display P3: the P3 primaries, D65 white and the sRGB curve.
std::string displayP3Profile();
// An sRGB colour as Display P3 values (relative colorimetric).
QColor srgbToDisplayP3(QColor srgb);

} // namespace samplemedia
