#include "pdf/Picture.h"

#include "media/MediaFiles.h"

#include <QFile>
#include <QImageReader>
#include <sys/stat.h>
#include <unistd.h>

namespace pdf {
namespace {

// The viewer's bounds: no camera comes near this many pixels (a 108 MP photo is
// 12000 x 9000), and a picture that cannot be decoded scaled is decoded whole
// within this many megabytes. The file's own size is bounded by the admission
// rule (media::kMaxPictureBytes).
constexpr qint64 kMaxPixels = qint64(16384) * 16384;
constexpr int kAllocationLimitMB = 256;

} // namespace

QPointF uprightPoint(QImageIOHandler::Transformations turn, QPointF p) {
    // As the decoder turns it: mirrored and flipped first, then a quarter turn
    // clockwise.
    if (turn & QImageIOHandler::TransformationMirror) p.setX(1 - p.x());
    if (turn & QImageIOHandler::TransformationFlip) p.setY(1 - p.y());
    if (turn & QImageIOHandler::TransformationRotate90) p = QPointF(1 - p.y(), p.x());
    return p;
}

PrintPicture readPrintPicture(const std::filesystem::path& file) {
    PrintPicture picture;
    media::AdmittedFile refusal;
    const int fd = media::openAdmitted(file, media::MediaKind::picture, &refusal);
    if (fd < 0) {
        picture.error = QString::fromStdString(refusal.why);
        return picture;
    }
    struct stat st {};
    QFile device;
    if (::fstat(fd, &st) != 0 ||
        !device.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        ::close(fd);
        picture.error = QStringLiteral("unreadable");
        return picture;
    }
    // The reader takes from the file what it needs: a JPEG's header only.
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kAllocationLimitMB);
    picture.stored = reader.size();
    if (!picture.stored.isValid()) {
        picture.error = reader.errorString();
        ::close(fd);
        return picture;
    }
    if (qint64(picture.stored.width()) * picture.stored.height() > kMaxPixels) {
        picture.error = QStringLiteral("picture too large");
        ::close(fd);
        return picture;
    }
    picture.turn = reader.transformation();
    picture.upright = picture.turn.testFlag(QImageIOHandler::TransformationRotate90)
                          ? picture.stored.transposed()
                          : picture.stored;
    if (reader.format() == "jpeg") {
        // A JPEG whose header cairo could not read is decoded like the rest.
        // So is one of inks (CMYK or YCCK): the viewer turns its inks into
        // colours by its own rule, which a PDF reader's ink model does not
        // follow (reds come out duller, blues darker).
        std::string frameHeader = jpegFrameHeader(fd, st.st_size);
        if (!frameHeader.empty() && frameHeader[9] != 4) {
            ::close(fd);
            picture.kind = PrintPicture::Kind::jpeg;
            picture.jpeg = JpegSource{file,
                                      st.st_dev,
                                      st.st_ino,
                                      st.st_size,
                                      st.st_mtim,
                                      st.st_ctim,
                                      std::move(frameHeader)};
            return picture;
        }
    }
    picture.image = reader.read();
    ::close(fd);
    if (picture.image.isNull()) {
        picture.error = reader.errorString();
        return picture;
    }
    picture.kind = PrintPicture::Kind::image;
    picture.upright = picture.image.size();
    picture.turn = QImageIOHandler::TransformationNone;
    return picture;
}

} // namespace pdf
