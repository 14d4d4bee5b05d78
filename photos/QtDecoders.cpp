// PNG, JPEG, BMP and GIF through Qt's readers. A PNG's EXIF orientation is
// read here (Qt leaves it alone); a JPEG's is Qt's, as in the viewer.
#include "formats/Png.h"
#include "formats/Tiff.h"
#include "photos/Decoders.h"
#include "photos/Exif.h"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <cstdint>
#include <memory>

namespace photos::detail {
namespace {

// Enough for a 8000 x 6000 picture with transparency at full size.
constexpr int kAllocationLimitMB = 256;

// The eXIf chunk's orientation, looked for among the chunks before the
// pixels.
int pngOrientation(const Source& file) {
    const std::optional<std::string> exif =
        formats::png::exif(file, formats::png::ExifPlace::beforePixels, formats::kMaxExifBytes);
    return exif ? exifOrientation(*exif) : 1;
}

// The admitted file as Qt reads it, from its first byte.
std::unique_ptr<QFile> qtFile(const Source& file) {
    auto device = std::make_unique<QFile>();
    if (!device->open(file.fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle) ||
        !device->seek(0))
        return nullptr;
    return device;
}

void prepare(QImageReader& reader, bool autoTransform) {
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(autoTransform);
    reader.setAllocationLimit(kAllocationLimitMB);
}

// Reads the picture with Qt, decoded at the box's size where the format can;
// orientation is the EXIF orientation still to apply after Qt's own.
Decoded readWithQt(QImageReader& reader, QSize box, int orientation) {
    Decoded decoded;
    decoded.orientation = orientation;
    const QSize stored = reader.size();
    if (!stored.isValid()) {
        decoded.error = kNotAPicture;
        return decoded;
    }
    if (qint64(stored.width()) * stored.height() > kMaxPixels) {
        decoded.error = tooLarge(stored);
        return decoded;
    }
    const bool turned = orientation >= 5 ||
                        (reader.autoTransform() &&
                         reader.transformation().testFlag(QImageIOHandler::TransformationRotate90));
    decoded.naturalSize = turned ? stored.transposed() : stored;
    const QSize upright = sizeForBox(decoded.naturalSize, box);
    if (upright != decoded.naturalSize)
        reader.setScaledSize(turned ? upright.transposed() : upright);
    decoded.image = reader.read();
    if (decoded.image.isNull()) decoded.error = kBroken;
    return decoded;
}

} // namespace

Decoded decodePng(const Source& file, QSize box) {
    const std::unique_ptr<QFile> device = qtFile(file);
    if (!device) return {{}, {}, {}, 1, kBroken};
    const int orientation = pngOrientation(file);
    device->seek(0);
    QImageReader reader(device.get(), "png");
    prepare(reader, false);
    // A PNG is decoded whole whatever the box; past Qt's allocation limit it
    // is too large, not broken.
    const QSize stored = reader.size();
    const bool wide = reader.imageFormat() == QImage::Format_RGBA64 ||
                      reader.imageFormat() == QImage::Format_RGBX64;
    if (stored.isValid() && qint64(stored.width()) * stored.height() * (wide ? 8 : 4) >
                                qint64(kAllocationLimitMB) << 20)
        return {{}, {}, {}, 1, tooLarge(stored)};
    Decoded decoded = readWithQt(reader, box, orientation);
    if (decoded.image.isNull()) return decoded;
    // Qt reads the iCCP chunk, or gAMA and cHRM, into the colour space; its
    // ICC form goes to the one converter every format uses.
    const QColorSpace space = decoded.image.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb)) {
        const QByteArray icc = space.iccProfile();
        decoded.colours.icc.assign(icc.constData(), std::size_t(icc.size()));
    }
    return decoded;
}

Decoded decodeWithQt(const Source& file, QSize box) {
    const std::unique_ptr<QFile> device = qtFile(file);
    if (!device) return {{}, {}, {}, 1, kBroken};
    QImageReader reader(device.get());
    prepare(reader, true);
    return readWithQt(reader, box, 1);
}

} // namespace photos::detail
