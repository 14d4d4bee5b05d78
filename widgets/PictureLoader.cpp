#include "widgets/PictureLoader.h"

#include "core/PictureFit.h"
#include "media/MediaFiles.h"

#include <QFile>
#include <QImageReader>
#include <cmath>
#include <memory>
#include <unistd.h>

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

// Only a regular file is read, opened without blocking and checked on its
// descriptor: a pipe or a device under a picture's name would block the open
// or never end. The reader reads from that same open file.
std::unique_ptr<QFile> openPicture(const QString& path, QString* error) {
    media::AdmittedFile refusal;
    const int fd = media::openAdmitted(QFile::encodeName(path).toStdString(),
                                       media::MediaKind::picture, &refusal);
    if (fd < 0) {
        if (error)
            *error = refusal.refusal == media::Refusal::missing
                         ? QStringLiteral("no such file")
                         : QStringLiteral("not a regular file");
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error) *error = file->errorString();
        return nullptr;
    }
    return file;
}

void prepare(QImageReader& reader) {
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kAllocationLimitMB);
}

} // namespace

QSize readPictureSize(const QString& path, QString* error) {
    const std::unique_ptr<QFile> file = openPicture(path, error);
    if (!file) return {};
    QImageReader reader(file.get());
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
    if (path.isEmpty()) return picture; // nothing to show, and no error
    const std::unique_ptr<QFile> file = openPicture(path, &picture.error);
    if (!file) return picture;
    QImageReader reader(file.get());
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
