/*
 * Loads the compiled-in artwork: PNG resources through a reader fixed to PNG, and the viewer's
 * icon from an XPM array included in this file.
 */
#include "widgets/Artwork.h"

#include <QImageReader>

namespace widgets {
namespace {

#include "assets/album/icon.xpm"

} // namespace

QPixmap artwork(const QString& pngResource) {
    QImageReader reader(pngResource, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QIcon xpmIcon(const char* const xpm[]) {
    return QIcon(QPixmap::fromImage(QImage(xpm)));
}

QIcon viewerIcon() {
    return xpmIcon(album_icon_xpm);
}

} // namespace widgets
