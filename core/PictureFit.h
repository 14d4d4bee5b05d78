#pragma once
// Aspect-preserving fit of a picture into a frame, centred, never cropped.
// Sizes are in twips; a picture's natural size is its pixels in twips.

#include "core/Twips.h"

namespace core {

template <typename Real> struct PictureFit { Real width = 0, height = 0, left = 0, top = 0; };

// Real is the precision of the frame: the viewer passes its whole-number frame
// as double, the editor works in single precision throughout. The natural size
// is always single precision, as the picture control reports it. An empty
// picture (no natural size) gives an empty fit rather than dividing by zero.
template <typename Real>
PictureFit<Real> fitPicture(Real frameWidth, Real frameHeight, float naturalWidth,
                            float naturalHeight) {
    PictureFit<Real> fit;
    if (!(naturalWidth > 0) || !(naturalHeight > 0) || !(frameHeight > 0)) return fit;
    if (frameWidth / frameHeight > naturalWidth / naturalHeight) {
        fit.height = frameHeight;
        fit.width = (frameHeight / naturalHeight) * naturalWidth;
    } else {
        fit.width = frameWidth;
        fit.height = (frameWidth / naturalWidth) * naturalHeight;
    }
    fit.left = (frameWidth - fit.width) / 2;
    fit.top = (frameHeight - fit.height) / 2;
    return fit;
}

} // namespace core
