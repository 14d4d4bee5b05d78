#pragma once
// Pictures are recognised by their content (a JPEG stored as "3jpeg" loads) and
// decoded at the size they are shown, never larger than needed.
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace widgets {

struct LoadedPicture {
    QImage image;      // decoded at the shown size; null when nothing could be read
    QSize naturalSize; // the whole picture's size in pixels, upright
    QString error;     // why nothing could be read
    bool ok() const { return !image.isNull(); }
};

// The natural (upright) size from the file's header, or an invalid size.
QSize readPictureSize(const QString& path, QString* error = nullptr);

// Loads the picture to be fitted into a frame of frameTwips, decoding at the
// fitted size times the screen's pixel ratio. An empty path gives the empty picture.
LoadedPicture loadPicture(const QString& path, QSizeF frameTwips, qreal pixelRatio = 1.0);

} // namespace widgets
