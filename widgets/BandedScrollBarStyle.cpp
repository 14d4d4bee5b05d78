/*
 * Paints a tall scroll bar in strips of kBandRows rows. The base style paints each strip into its
 * own transparent image, which is then copied onto the real painter at its place.
 */
#include "widgets/BandedScrollBarStyle.h"

#include <QApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>

namespace widgets {

BandedScrollBarStyle::BandedScrollBarStyle()
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

void BandedScrollBarStyle::drawComplexControl(ComplexControl control,
                                              const QStyleOptionComplex* option, QPainter* painter,
                                              const QWidget* widget) const {
    const QRect whole = option->rect;
    // Other controls, and bars no taller than one band, are drawn in a single pass.
    if (control != CC_ScrollBar || whole.height() <= kBandRows) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // Each band image is made at the device's pixel ratio so it stays sharp on dense screens; with
    // no device the ratio is 1.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    for (int top = whole.top(); top <= whole.bottom(); top += kBandRows) {
        // The last band takes the rows that are left: a 150-row bar gives bands of 64, 64 and 22
        // rows.
        const int rows = std::min(kBandRows, whole.bottom() + 1 - top);
        QImage band(QSize(whole.width(), rows) * ratio, QImage::Format_ARGB32_Premultiplied);
        band.setDevicePixelRatio(ratio);
        band.fill(Qt::transparent);
        {
            QPainter bandPainter(&band);
            bandPainter.setRenderHints(painter->renderHints());
            // Moving by the band's origin draws the whole bar, so only this band's rows fall
            // inside the image.
            bandPainter.translate(-whole.left(), -top);
            QProxyStyle::drawComplexControl(control, option, &bandPainter, widget);
        }
        painter->drawImage(QPoint(whole.left(), top), band);
    }
}

void drawVerticalScrollBarInBands(QAbstractScrollArea* area) {
    auto* style = new BandedScrollBarStyle;
    style->setParent(area);
    area->verticalScrollBar()->setStyle(style);
}

} // namespace widgets
