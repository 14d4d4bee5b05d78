#pragma once
// A page's picture for the web page: the JPEG of the picture as the window
// draws it, at the size it is shown at for a screen of three times the density.
#include <QImage>
#include <string>

namespace web {

inline constexpr qreal kPictureRatio = 3; // device pixels to a window pixel

// The JPEG at the lowest quality whose SSIM against the picture is at least
// photos::kMinSsim (0.98).
std::string encodeJpeg(const QImage& picture);

} // namespace web
