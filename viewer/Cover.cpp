#include "viewer/Cover.h"

#include "viewer/Album.h"
#include "widgets/Artwork.h"
#include "widgets/Twips.h"

#include <QMouseEvent>
#include <QPainter>

namespace viewer {

表紙::表紙(ViewerContext context, QWidget* parent) : QWidget(parent), context_(std::move(context)) {
    setObjectName(QStringLiteral("表紙"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("ダブルクリックして下さい。"));
    setWindowIcon(widgets::viewerIcon());
    widgets::makeFixedWindow(this, QSize(4485, 5670));
    background_ = widgets::artwork(QStringLiteral(":/album/cover.png"));
}

void 表紙::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, background_);
}

void 表紙::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) Form_DblClick();
}

void 表紙::Form_DblClick() {
    // A second double-click queued before the cover closes must not open a second album.
    if (opened_) return;
    opened_ = true;
    auto* album = new ALBUM(context_); // loading it reads the album and presents page 1
    album->show();
    close();
}

} // namespace viewer
