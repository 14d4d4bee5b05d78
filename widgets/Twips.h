#pragma once
// Window layouts are given in twips; 15 twips make one logical pixel at 96 dpi.
#include <QRect>
#include <QSize>
#include <QWidget>
#include <cmath>

namespace widgets {

inline constexpr int kTwipsPerPixel = 15;

constexpr int pixels(int twips) {
    return twips / kTwipsPerPixel;
}
inline int pixels(double twips) {
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}
constexpr QRect twipsRect(int left, int top, int width, int height) {
    return {pixels(left), pixels(top), pixels(width), pixels(height)};
}

// A top-level window of fixed client size with a close button only.
void makeFixedWindow(QWidget* window, QSize clientTwips);

// Places a child control at a rectangle given in twips.
void placeTwips(QWidget* control, int left, int top, int width, int height);

} // namespace widgets
