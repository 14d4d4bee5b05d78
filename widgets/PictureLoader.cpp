#include "PictureLoader.h"

#include "PictureFit.h"

#include <QImageReader>
#include <cmath>

namespace widgets {
namespace {

// Enough for a full-size decode of a 8000 x 6000 picture that cannot be read
// scaled (BMP, GIF); JPEG decodes scaled and never comes near it.
constexpr int kAllocationLimitMB = 256;

bool turnsSideways(const QImageReader& reader) {
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
}

void prepare(QImageReader& reader) {
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kAllocationLimitMB);
}

} // namespace

QSize readPictureSize(const QString& path, QString* error) {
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
    if (path.isEmpty()) return picture;
    QImageReader reader(path);
    prepare(reader);
    QSize stored = reader.size();
    if (!stored.isValid()) {
        picture.error = reader.errorString();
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
