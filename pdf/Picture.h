#pragma once
// A page's picture as it goes to paper: a JPEG of colours (RGB or grey) as the
// stored file's own bytes, never decoded nor read whole here (only its header;
// the file itself goes into the document as it is written), turned on the page
// by its EXIF orientation as the viewer turns it; any other picture, a JPEG of
// inks (CMYK, YCCK) too, decoded whole as the viewer decodes it, to be stored
// without loss.
#include "pdf/PhotoStreams.h"

#include <QImage>
#include <QImageIOHandler>
#include <QSize>
#include <QString>
#include <filesystem>
#include <string>

namespace pdf {

struct PrintPicture {
    enum class Kind { none, jpeg, image };
    Kind kind = Kind::none;
    JpegSource jpeg; // the stored file, for a JPEG
    QImage image;    // upright, for any other picture
    QSize stored;    // pixels as stored (a JPEG before its turn)
    QSize upright;   // pixels as shown
    QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone;
    QString error; // why it cannot be shown
    bool ok() const { return kind != Kind::none; }
};

// Reads the picture through the media admission rule; a picture the viewer
// would not show (unreadable, of no picture kind, too many pixels) is not ok.
PrintPicture readPrintPicture(const std::filesystem::path& file);

// Where the point (u, v) of the stored picture, each from 0 to 1, is shown in
// the upright picture, each from 0 to 1.
QPointF uprightPoint(QImageIOHandler::Transformations turn, QPointF stored);

} // namespace pdf
