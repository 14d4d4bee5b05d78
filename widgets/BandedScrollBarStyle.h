#pragma once
// A proxy of the application's style that draws tall scroll bars in bands of
// at most 64 rows, each into an image of its own: Qt's raster engine hands
// every taller fill to the shared thread pool and waits for it. An image per
// band, not a clip: styles set clips of their own, and parts drawn once per
// band would darken their translucent edges. Used through StartupSpeed.h.
#include <QAbstractScrollArea>
#include <QProxyStyle>

namespace widgets {

class BandedScrollBarStyle : public QProxyStyle {
  public:
    static constexpr int kBandRows = 64;

    // Over a new instance of the application's style (a proxy owns its base,
    // so it cannot take the application's own).
    BandedScrollBarStyle();

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
};

// Draws the area's vertical scroll bar in bands. The style is a child of the
// area made after its scroll bars, so it is deleted after them.
void drawVerticalScrollBarInBands(QAbstractScrollArea* area);

} // namespace widgets
