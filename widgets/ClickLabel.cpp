#include "widgets/ClickLabel.h"

#include <QMouseEvent>

namespace widgets {

void ClickLabel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click) emit clicked();
}

void ClickLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    // The press of the second click arrives as this event; its release must not click again.
    // The base class passes the event on to mousePressEvent, so forget the press after it.
    QLabel::mouseDoubleClickEvent(event);
    pressed_ = false;
    if (event->button() == Qt::LeftButton) emit doubleClicked();
}

} // namespace widgets
