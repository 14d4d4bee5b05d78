#pragma once
// A picture whose every turn and mirror image shows, and the JPEG bytes that
// a turn must leave alone.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSize>

#include <array>
#include <cstdint>
#include <string>

namespace testsupport {

// The quarters' colours clockwise from the top left.
inline const std::array<QColor, 4> kQuarterColours{QColor(220, 0, 0), QColor(0, 0, 200),
                                                   QColor(240, 220, 0), QColor(0, 170, 0)};

// Four quarters of four colours.
inline QImage quarters(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = size.width() / 2, h = size.height() / 2;
    painter.fillRect(0, 0, w, h, kQuarterColours[0]);
    painter.fillRect(w, 0, size.width() - w, h, kQuarterColours[1]);
    painter.fillRect(w, h, size.width() - w, size.height() - h, kQuarterColours[2]);
    painter.fillRect(0, h, w, size.height() - h, kQuarterColours[3]);
    return image;
}

// A JPEG's bytes from its scan on: what holds its pixels. Empty when the
// markers before it cannot be walked.
inline std::string jpegScan(const std::string& jpeg) {
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && std::uint8_t(jpeg[at]) == 0xFF) {
        if (std::uint8_t(jpeg[at + 1]) == 0xDA) return jpeg.substr(at);
        at += 2 + ((std::size_t(std::uint8_t(jpeg[at + 2])) << 8) | std::uint8_t(jpeg[at + 3]));
    }
    return {};
}

} // namespace testsupport
