/*
 * Holds the control's place and size as float twips and sets whole-pixel geometry each time one of
 * them changes. paintEvent draws the picture either over the whole control or at its natural pixel
 * size from the top left.
 */
#include "widgets/PictureBox.h"

#include "widgets/Twips.h"

#include <QPainter>

namespace widgets {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void PictureBox::setPicture(const QImage& image, QSize naturalPixels) {
    image_ = image;
    // A null image clears the natural size, whatever size was passed, so the size agrees with
    // hasPicture.
    natural_ = image.isNull() ? QSize() : naturalPixels;
    // Only when unstretched does a new picture resize the control, to its natural pixels converted
    // to twips.
    if (!stretch_) {
        width_ = static_cast<float>(natural_.width() * core::kTwipsPerPixel);
        height_ = static_cast<float>(natural_.height() * core::kTwipsPerPixel);
        place();
    }
    update();
}

void PictureBox::setStretch(bool on) {
    // Switching stretch only repaints; the control keeps its current size and place.
    stretch_ = on;
    update();
}

void PictureBox::setTwipsWidth(double twips) {
    width_ = static_cast<float>(twips);
    place();
}
void PictureBox::setTwipsHeight(double twips) {
    height_ = static_cast<float>(twips);
    place();
}
void PictureBox::setTwipsLeft(double twips) {
    left_ = static_cast<float>(twips);
    place();
}
void PictureBox::setTwipsTop(double twips) {
    top_ = static_cast<float>(twips);
    place();
}

void PictureBox::place() {
    // Each value is converted by pixels on its own, while the twips stay stored as set.
    setGeometry(pixels(double(left_)), pixels(double(top_)), pixels(double(width_)),
                pixels(double(height_)));
}

void PictureBox::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect target = stretch_ ? rect() : QRect(QPoint(0, 0), natural_);
    painter.drawImage(target, image_);
}

} // namespace widgets
