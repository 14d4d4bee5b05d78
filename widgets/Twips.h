#pragma once
// Window layouts are given in twips (core/Twips.h).
#include "core/Twips.h"

#include <QRect>
#include <QSize>
#include <QWidget>
#include <cmath>

namespace widgets {

constexpr int pixels(int twips) {
    return twips / core::kTwipsPerPixel;
}
inline int pixels(double twips) {
    return static_cast<int>(std::lround(twips / core::kTwipsPerPixel));
}
constexpr QRect twipsRect(int left, int top, int width, int height) {
    return {pixels(left), pixels(top), pixels(width), pixels(height)};
}

// A top-level window of fixed client size with a close button only.
void makeFixedWindow(QWidget* window, QSize clientTwips);

// Places a child control at a rectangle given in twips.
void placeTwips(QWidget* control, int left, int top, int width, int height);

} // namespace widgets
