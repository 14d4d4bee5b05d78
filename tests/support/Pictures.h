#pragma once
// Comparing what a picture control shows with the colours a test picture has.
#include <QColor>

#include <cstdlib>

namespace testsupport {

// Colours within JPEG's error of each other.
inline bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24 &&
           std::abs(a.blue() - b.blue()) <= 24;
}

} // namespace testsupport
