#pragma once
// The colours a decoder found in a file, and their conversion to sRGB.
#include <QImage>
#include <array>
#include <string>

namespace photos {

// An ICC profile, else primaries and a transfer curve (a HEIF's nclx), else
// nothing: the pixels are sRGB already.
struct ColourDescription {
    std::string icc;
    bool hasPrimaries = false;
    std::array<double, 8> primaries{}; // x and y of red, green, blue, white
    int transfer = 13;                 // H.273 transfer characteristics; 13 is sRGB's
};

// Converts RGB888 pixels in place to sRGB, relative colorimetric. A profile
// that cannot be used leaves the pixels as they are (they are most likely
// sRGB, as nearly every picture without a usable profile is).
void convertToSrgb(QImage& rgb888, const ColourDescription& colours);

} // namespace photos
