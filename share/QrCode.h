#pragma once
// The share's address as a QR code (libqrencode): the modules as a grid, drawn
// as a picture for the window or as Unicode half blocks for a terminal.
#include <QImage>
#include <string>
#include <vector>

namespace share {

// The QR code's modules, row by row, true where dark; empty when the text is
// too long for any QR code.
std::vector<std::vector<bool>> qrModules(const std::string& text);

inline constexpr int kQuietModules = 4; // the light margin scanners need

// Black modules on white with the quiet margin, each module `scale` pixels.
QImage qrImage(const std::vector<std::vector<bool>>& modules, int scale);

// Two module rows per line: "▀", "▄", "█" and spaces drawn light on dark; with
// colours, the dark modules are painted black and the light ones white, so
// the code reads on a light terminal too.
std::string qrHalfBlocks(const std::vector<std::vector<bool>>& modules, bool colours);

} // namespace share
