#include "widgets/Artwork.h"

#include <QImageReader>

namespace widgets {

QPixmap artwork(const QString& pngResource) {
    QImageReader reader(pngResource, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QIcon xpmIcon(const char* const xpm[]) {
    return QIcon(QPixmap::fromImage(QImage(xpm)));
}

} // namespace widgets
