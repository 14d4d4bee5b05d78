// PNG, JPEG, BMP and GIF through Qt's readers. A PNG's EXIF orientation is
// read here (Qt leaves it alone); a JPEG's is Qt's, as in the viewer.
#include "photos/Decoders.h"
#include "photos/Exif.h"

#include <QColorSpace>
#include <QImageReader>
#include <cstdint>
#include <fstream>

namespace photos::detail {
namespace {

// Enough for a 8000 x 6000 picture with transparency at full size.
constexpr int kAllocationLimitMB = 256;

std::uint32_t bigEndian32(const char* bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | std::uint8_t(bytes[i]);
    return value;
}

// The eXIf chunk's orientation; the chunks are stepped over, not read.
int pngOrientation(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(8); // the signature
    char header[8];
    while (in.read(header, sizeof header)) {
        const std::uint32_t length = bigEndian32(header);
        const std::string_view type(header + 4, 4);
        if (type == "eXIf") {
            std::string exif(std::min<std::uint32_t>(length, 1 << 16), '\0');
            if (!in.read(exif.data(), std::streamsize(exif.size()))) return 1;
            return exifOrientation(exif);
        }
        if (type == "IEND") break;
        in.seekg(std::streamoff(length) + 4, std::ios::cur); // the data and the CRC
    }
    return 1;
}

QString qtPath(const std::filesystem::path& file) {
    return QString::fromStdString(file.string());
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

Decoded decodePng(const std::filesystem::path& file, QSize box) {
    QImageReader reader(qtPath(file), "png");
    prepare(reader, false);
    Decoded decoded = readWithQt(reader, box, pngOrientation(file));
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

Decoded decodeWithQt(const std::filesystem::path& file, QSize box) {
    QImageReader reader(qtPath(file));
    prepare(reader, true);
    return readWithQt(reader, box, 1);
}

} // namespace photos::detail
