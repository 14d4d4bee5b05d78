#include "pdf/Picture.h"

#include "media/MediaFiles.h"

#include <QBuffer>
#include <QImageReader>
#include <sys/stat.h>
#include <unistd.h>

namespace pdf {
namespace {

// The viewer's bounds: no camera comes near this many pixels (a 108 MP photo is
// 12000 x 9000), and a picture that cannot be decoded scaled is decoded whole
// within this many megabytes.
constexpr qint64 kMaxPixels = qint64(16384) * 16384;
constexpr int kAllocationLimitMB = 256;
// A picture file larger than this is no photo.
constexpr off_t kMaxPictureBytes = off_t(512) << 20;

bool readAll(int fd, std::string& bytes, QString* error) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size > kMaxPictureBytes) {
        *error = QStringLiteral("file too large");
        return false;
    }
    bytes.resize(std::size_t(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0) break;
        got += std::size_t(n);
    }
    bytes.resize(got);
    return true;
}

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
    std::string bytes;
    const bool read = readAll(fd, bytes, &picture.error);
    ::close(fd);
    if (!read) return picture;

    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kAllocationLimitMB);
    picture.stored = reader.size();
    if (!picture.stored.isValid()) {
        picture.error = reader.errorString();
        return picture;
    }
    if (qint64(picture.stored.width()) * picture.stored.height() > kMaxPixels) {
        picture.error = QStringLiteral("picture too large");
        return picture;
    }
    picture.turn = reader.transformation();
    picture.upright = picture.turn.testFlag(QImageIOHandler::TransformationRotate90)
                          ? picture.stored.transposed()
                          : picture.stored;
    if (reader.format() == "jpeg") {
        picture.kind = PrintPicture::Kind::jpeg;
        picture.jpeg = std::move(bytes);
        return picture;
    }
    picture.image = reader.read();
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
