#pragma once
// A picture written as JPEG at the lowest quality that still looks like it:
// the lowest quality from kLowestQuality up whose SSIM against the picture is
// at least kMinSsim.
// SSIM is measured on the luma, in 8 x 8 windows four pixels apart.
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <string>

namespace photos {

inline constexpr double kMinSsim = 0.98;
// SSIM hardly sees a shift of a flat colour, which the coarse chroma steps of
// low qualities make: below this, flat reds turn orange.
inline constexpr int kLowestQuality = 50;

// Pixels as R, G, B bytes, rows stride bytes apart.
struct RgbPixels {
    const std::uint8_t* data;
    int width;
    int height;
    std::ptrdiff_t stride;
};

struct QualityJpeg {
    std::string bytes; // the JPEG file; empty when the picture is empty or could not be encoded
    int quality = 0;   // kLowestQuality to 100
    double ssim = 0;   // of the chosen quality, over the whole picture
};

// Searches the quality on the picture itself, or for a large picture on a
// sample of its blocks, then checks the choice on the whole picture.
QualityJpeg encodeLowestQuality(const RgbPixels& pixels, double minSsim = kMinSsim);
// The same for a QImage; a picture with transparency is laid on white first.
QualityJpeg encodeLowestQuality(const QImage& image, double minSsim = kMinSsim);

// One JPEG at a given quality (4:2:0, the exact integer DCT, Huffman tables
// made for the picture); empty on failure.
std::string encodeJpeg(const RgbPixels& pixels, int quality);
// The luma SSIM between a picture and a JPEG of it, 0 when the JPEG does not
// decode to the picture's size.
double jpegSsim(const RgbPixels& pixels, const std::string& jpeg);

} // namespace photos
