/*
 * Converts RGB888 pixels in place to sRGB with lcms2. The source profile is built from the
 * description: the ICC bytes when present, else an RGB profile from the primaries and a tone curve
 * chosen by the H.273 transfer code. isSrgb skips the work when the description already matches
 * sRGB. Profiles and curves are freed by unique_ptr deleters that call through the lazily opened
 * library.
 */
#include "photos/Colour.h"
#include "photos/CodecLibraries.h"

#include <cmath>
#include <memory>

namespace photos {
namespace {

using detail::lcmsLibrary;
// Dereferences without a check: every caller must have seen lcmsLibrary() non-null, as
// convertToSrgb does before any lcms call.
const detail::LcmsLibrary& lib() {
    return *lcmsLibrary();
}

// Matches ColourDescription's default transfer, so a description with no colour information counts
// as sRGB.
constexpr int kSrgbTransfer = 13;
constexpr int kUnspecified = 2;
// Laid out like ColourDescription::primaries: x and y of red, green, blue, then the white point.
constexpr std::array<double, 8> kSrgbPrimaries{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};

struct ProfileCloser {
    void operator()(void* profile) const { lib().cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct CurveFreer {
    void operator()(cmsToneCurve* curve) const { lib().cmsFreeToneCurve(curve); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveFreer>;

// The decoding curve of an H.273 transfer code. Still pictures are shown on
// displays that decode BT.709's and the like as they decode sRGB, so those
// take sRGB's curve; so does HDR, which libheif has already brought to 8 bits.
Curve transferCurve(int transfer) {
    // Codes 4, 5 and 8 become a one-parameter curve Y = X^gamma; every other code takes sRGB's
    // curve.
    switch (transfer) {
    case 4: { // gamma 2.2
        const double gamma[] = {2.2};
        return Curve(lib().cmsBuildParametricToneCurve(nullptr, 1, gamma));
    }
    case 5: { // gamma 2.8
        const double gamma[] = {2.8};
        return Curve(lib().cmsBuildParametricToneCurve(nullptr, 1, gamma));
    }
    case 8: { // linear
        const double gamma[] = {1.0};
        return Curve(lib().cmsBuildParametricToneCurve(nullptr, 1, gamma));
    }
    default: { // sRGB: (aX + b)^g above d, cX below
        // With g 2.4, a 1/1.055, b 0.055/1.055, c 1/12.92 and d 0.04045, a coded 0.5 decodes to
        // ((0.5 + 0.055) / 1.055)^2.4 ≈ 0.214.
        const double srgb[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
        return Curve(lib().cmsBuildParametricToneCurve(nullptr, 4, srgb));
    }
    }
}

bool isSrgb(const ColourDescription& colours) {
    // An ICC profile is always converted, even one that describes sRGB.
    if (!colours.icc.empty()) return false;
    if (!colours.hasPrimaries) return true;
    // These codes are the ones transferCurve would give sRGB's curve anyway, so treating them as
    // sRGB changes nothing.
    const bool srgbCurve = colours.transfer == kSrgbTransfer || colours.transfer == kUnspecified ||
                           colours.transfer == 1 || colours.transfer == 6 ||
                           colours.transfer == 14 || colours.transfer == 15 ||
                           colours.transfer >= 16;
    // Each of the eight coordinates must lie within 0.001 of sRGB's; a red x of 0.68, for example,
    // differs by 0.04, so the pixels are converted.
    for (std::size_t i = 0; i < kSrgbPrimaries.size(); ++i)
        if (std::abs(colours.primaries[i] - kSrgbPrimaries[i]) > 0.001) return false;
    return srgbCurve;
}

Profile sourceProfile(const ColourDescription& colours) {
    if (!colours.icc.empty()) {
        Profile profile(
            lib().cmsOpenProfileFromMem(colours.icc.data(), cmsUInt32Number(colours.icc.size())));
        // A grey or CMYK profile does not describe RGB pixels.
        if (profile && lib().cmsGetColorSpace(profile.get()) != cmsSigRgbData) profile.reset();
        return profile;
    }
    const auto& p = colours.primaries;
    const cmsCIExyY white{p[6], p[7], 1.0};
    const cmsCIExyYTRIPLE primaries{{p[0], p[1], 1.0}, {p[2], p[3], 1.0}, {p[4], p[5], 1.0}};
    Curve curve = transferCurve(colours.transfer);
    if (!curve) return {};
    // The one curve serves all three channels.
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    return Profile(lib().cmsCreateRGBProfile(&white, &primaries, curves));
}

} // namespace

void convertToSrgb(QImage& rgb888, const ColourDescription& colours) {
    // Any other format, a description already in sRGB, or a missing lcms2 leaves the pixels
    // untouched.
    if (rgb888.isNull() || rgb888.format() != QImage::Format_RGB888 || isSrgb(colours) ||
        !lcmsLibrary())
        return;
    Profile source = sourceProfile(colours);
    if (!source) return;
    Profile srgb(lib().cmsCreate_sRGBProfile());
    cmsHTRANSFORM transform = lib().cmsCreateTransform(source.get(), TYPE_RGB_8, srgb.get(),
                                                       TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    if (!transform) return;
    uchar* pixels = rgb888.bits(); // detaches a shared image first
    // The same stride serves input and output because the transform runs in place; it covers
    // QImage's row padding, for example 12 bytes a row for a width of 3.
    const auto stride = cmsUInt32Number(rgb888.bytesPerLine());
    lib().cmsDoTransformLineStride(transform, pixels, pixels, cmsUInt32Number(rgb888.width()),
                                   cmsUInt32Number(rgb888.height()), stride, stride, 0, 0);
    // The transform is deleted here; the profiles are closed afterwards by their deleters.
    lib().cmsDeleteTransform(transform);
}

} // namespace photos
