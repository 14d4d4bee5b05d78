/*
 * Sizes windows and places controls from twips converted to whole pixels.
 */
#include "widgets/Twips.h"

namespace widgets {

void makeFixedWindow(QWidget* window, QSize clientTwips) {
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::CustomizeWindowHint);
    // The integer pixels() truncates, so any remainder below kTwipsPerPixel twips is dropped from
    // each side.
    window->setFixedSize(pixels(clientTwips.width()), pixels(clientTwips.height()));
}

void placeTwips(QWidget* control, int left, int top, int width, int height) {
    control->setGeometry(twipsRect(left, top, width, height));
}

} // namespace widgets
