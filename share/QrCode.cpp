/*
 * Turns text into a grid of QR modules with libqrencode and draws that grid in one of two ways: as
 * a grayscale picture or as terminal text. Both drawings add the kQuietModules margin around the
 * grid.
 */
#include "share/QrCode.h"

#include <qrencode.h>

namespace share {

std::vector<std::vector<bool>> qrModules(const std::string& text) {
    // Level M: a screen seen at an angle loses some of it.
    QRcode* code = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M);
    if (!code) return {};
    std::vector<std::vector<bool>> modules(static_cast<std::size_t>(code->width));
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            modules[static_cast<std::size_t>(y)].push_back(code->data[y * code->width + x] & 1);
    QRcode_free(code);
    return modules;
}

QImage qrImage(const std::vector<std::vector<bool>>& modules, int scale) {
    const int n = static_cast<int>(modules.size());
    // A 21-module code at scale 4 gives (21 + 8) × 4 = 116 pixels a side.
    const int side = (n + 2 * kQuietModules) * scale;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            if (!modules[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]) continue;
            for (int dy = 0; dy < scale; ++dy) {
                uchar* line = image.scanLine((y + kQuietModules) * scale + dy);
                std::fill_n(line + (x + kQuietModules) * scale, scale, uchar(0));
            }
        }
    return image;
}

std::string qrHalfBlocks(const std::vector<std::vector<bool>>& modules, bool colours) {
    const int n = static_cast<int>(modules.size());
    const int side = n + 2 * kQuietModules;
    // Light where no module is dark, the margin included.
    auto light = [&](int x, int y) {
        x -= kQuietModules;
        y -= kQuietModules;
        return x < 0 || y < 0 || x >= n || y >= n ||
               !modules[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    };
    std::string out;
    // Each output line covers rows y and y + 1. For an odd side such as 29, the missing bottom row
    // of the last line counts as dark, and fifteen lines are written.
    for (int y = 0; y < side; y += 2) {
        if (colours) out += "\x1b[97;40m"; // white blocks on black
        for (int x = 0; x < side; ++x) {
            const bool top = light(x, y), bottom = y + 1 < side ? light(x, y + 1) : false;
            // A glyph draws light. Both rows light gives a full block, only the top an upper half,
            // only the bottom a lower half, and neither a space.
            out += top && bottom ? "█" : top ? "▀" : bottom ? "▄" : " ";
        }
        if (colours) out += "\x1b[0m";
        out += "\n";
    }
    return out;
}

} // namespace share
