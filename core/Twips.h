#pragma once
// Layouts and picture sizes are given in twips: 15 twips make one logical pixel
// at 96 dpi.

namespace core {

inline constexpr int kTwipsPerPixel = 15;

} // namespace core
