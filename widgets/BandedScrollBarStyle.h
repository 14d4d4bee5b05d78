#pragma once
// A proxy of the application's style that draws tall scroll bars in bands.
//
// Qt's raster engine hands every fill of more than 96 rows to the shared
// thread pool and waits for it. A scroll bar a few hundred pixels tall is
// such a fill, several times over (groove, outlines, handle): drawn plainly
// it starts a pool thread per core and hands work over and back for each
// piece, which at start-up costs more than the drawing itself. Drawn in bands
// of at most 64 rows, each into an image of its own, it stays on the calling
// thread and gives the same pixels. An image per band, not a clip: styles set
// clips of their own inside, and parts drawn once per band would darken their
// translucent edges.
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
