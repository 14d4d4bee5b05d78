#include "widgets/PictureLoader.h"

#include "core/PictureFit.h"

#include <QFileInfo>
#include <QImageReader>
#include <cmath>

namespace widgets {
namespace {

// Enough for a full-size decode of a 8000 x 6000 picture that cannot be read
// scaled (BMP, GIF); JPEG decodes scaled and never comes near it.
constexpr int kAllocationLimitMB = 256;
// JPEG decodes at most eight times smaller, and its decoder walks every block
// whatever the scale: a 700-byte file claiming 60000 x 60000 took 9 s and
// 230 MB. No camera comes near this; a 108 MP photo is 12000 x 9000.
constexpr qint64 kMaxPixels = qint64(16384) * 16384;

bool turnsSideways(const QImageReader& reader) {
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
}

// Only a regular file is read: a pipe or a device under a picture's name
// would block the open or never end.
bool isReadableFile(const QString& path, QString* error) {
    const QFileInfo info(path);
    if (info.isFile()) return true;
    if (error)
        *error =
            info.exists() ? QStringLiteral("not a regular file") : QStringLiteral("no such file");
    return false;
}

void prepare(QImageReader& reader) {
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kAllocationLimitMB);
}

} // namespace

QSize readPictureSize(const QString& path, QString* error) {
    if (!isReadableFile(path, error)) return {};
    QImageReader reader(path);
    prepare(reader);
    QSize size = reader.size();
    if (!size.isValid()) {
        if (error) *error = reader.errorString();
        return {};
    }
    if (turnsSideways(reader)) size.transpose();
    return size;
}

LoadedPicture loadPicture(const QString& path, QSizeF frameTwips, qreal pixelRatio) {
    LoadedPicture picture;
    if (path.isEmpty() || !isReadableFile(path, &picture.error)) return picture;
    QImageReader reader(path);
    prepare(reader);
    QSize stored = reader.size();
    if (!stored.isValid()) {
        picture.error = reader.errorString();
        return picture;
    }
    if (qint64(stored.width()) * stored.height() > kMaxPixels) {
        picture.error = QStringLiteral("picture too large: %1 x %2 pixels")
                            .arg(stored.width())
                            .arg(stored.height());
        return picture;
    }
    const bool sideways = turnsSideways(reader);
    QSize upright = sideways ? stored.transposed() : stored;
    const auto fit = core::fitPicture<double>(frameTwips.width(), frameTwips.height(),
                                              float(upright.width() * core::kTwipsPerPixel),
                                              float(upright.height() * core::kTwipsPerPixel));
    QSize shown(std::max(1, int(std::ceil(fit.width / core::kTwipsPerPixel * pixelRatio))),
                std::max(1, int(std::ceil(fit.height / core::kTwipsPerPixel * pixelRatio))));
    // Decode only when it makes the picture smaller; the scaled size applies
    // before the rotation, so it is given in the stored orientation.
    if (shown.width() < upright.width() && shown.height() < upright.height())
        reader.setScaledSize(sideways ? shown.transposed() : shown);
    picture.image = reader.read();
    if (picture.image.isNull()) {
        picture.error = reader.errorString();
        return picture;
    }
    picture.naturalSize = upright;
    return picture;
}

} // namespace widgets
