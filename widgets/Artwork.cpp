#include "Artwork.h"

#include <QImageReader>

namespace widgets {

QPixmap artwork(const QString& pngResource) {
    QImageReader reader(pngResource, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QIcon artworkIcon(const QString& pngResource) {
    return QIcon(artwork(pngResource));
}

} // namespace widgets
