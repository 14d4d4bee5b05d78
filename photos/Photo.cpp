/*
 * Decodes picture files admitted by the media layer, either reduced to fit a box for display or
 * whole for conversion to JPEG. decode picks a decoder from the file's first 32 bytes. finish then
 * lays transparency on white, shrinks the picture to the box, undoes the EXIF orientation and
 * converts colours to sRGB where the format calls for it. convertToJpeg turns that result by
 * quarter turns and writes it at the lowest quality that passes the SSIM check. Failures come back
 * as Japanese text beside an empty image.
 */
#include "photos/Photo.h"

#include "media/MediaFiles.h"
#include "photos/Decoders.h"
#include "photos/JpegQuality.h"
#include "photos/PictureFormat.h"
#include "photos/TurnPicture.h"

#include <QTransform>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace photos {

namespace detail {

// The scale is the smaller side ratio capped at 1, so a picture is never enlarged, and sides round
// up to at least 1. For example, 4000 x 3000 in a 1000 x 1000 box gives a scale of 0.25 and a size
// of 1000 x 750.
QSize sizeForBox(QSize natural, QSize box) {
    if (!box.isValid() || box.isEmpty() || natural.isEmpty()) return natural;
    const double scale = std::min(
        {double(box.width()) / natural.width(), double(box.height()) / natural.height(), 1.0});
    if (scale >= 1.0) return natural;
    return QSize(std::max(1, int(std::ceil(natural.width() * scale))),
                 std::max(1, int(std::ceil(natural.height() * scale))));
}

Source::~Source() {
    ::close(fd_);
}

std::unique_ptr<Source> openPicture(const std::filesystem::path& file,
                                    media::AdmittedFile* refusal) {
    const int fd = media::openAdmitted(file, media::MediaKind::picture, refusal);
    if (fd < 0) return nullptr;
    struct stat st {};
    // When fstat fails the size is 0, and every read from the Source then returns nothing.
    const std::int64_t size = ::fstat(fd, &st) == 0 ? std::int64_t(st.st_size) : 0;
    return std::make_unique<Source>(fd, size);
}

// Returns fewer bytes than asked when the file ends first or pread fails; an interrupted pread is
// retried. It returns nothing for a negative offset, an offset at or past the size, or a count of
// 0 or less.
std::string Source::read(std::int64_t offset, std::int64_t count) const {
    if (offset < 0 || offset >= size_ || count <= 0) return {};
    std::string bytes(std::size_t(std::min(count, size_ - offset)), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n =
            ::pread(fd_, bytes.data() + got, bytes.size() - got, off_t(offset + std::int64_t(got)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += std::size_t(n);
    }
    bytes.resize(got);
    return bytes;
}

qint64 conversionPeak(qint64 pixels, qint64 decoderBytes, int imageBytesPerPixel) {
    // RGB, the luma of it and of its JPEG, and the JPEG twice over (the
    // encoder's buffer and its copy; a grainy photo takes up to a byte a pixel).
    constexpr qint64 kRgb = 3, kEncoding = kRgb + 1 + 1 + 2;
    // For 1000 x 1000 pixels at 4 image bytes each, both products are 7,000,000 (4 + 3 = 7 and 3 +
    // 1 + 1 + 2 = 7); a decoder needing more than that sets the peak.
    return std::max({decoderBytes, pixels * (imageBytesPerPixel + kRgb), pixels * kEncoding});
}

std::string overBudget(QSize natural, qint64 decoderBytes, int imageBytesPerPixel) {
    const qint64 pixels = qint64(natural.width()) * natural.height();
    // An empty string means the conversion fits the budget.
    return conversionPeak(pixels, decoderBytes, imageBytesPerPixel) > kBudgetBytes
               ? tooLarge(natural)
               : std::string();
}

std::string tooLarge(QSize size) {
    return "画像が大きすぎます（" + std::to_string(size.width()) + " × " +
           std::to_string(size.height()) + " ピクセル）。";
}

} // namespace detail

namespace {

using detail::Decoded;

// Transparency laid on white, as the album's JPEG will have it.
QImage onWhite(const QImage& image) {
    if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_RGB888);
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QImage out(rgba.size(), QImage::Format_RGB888);
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* in = rgba.constScanLine(y);
        uchar* to = out.scanLine(y);
        for (int x = 0; x < rgba.width(); ++x, in += 4, to += 3) {
            const int alpha = in[3];
            for (int c = 0; c < 3; ++c)
                to[c] = uchar((in[c] * alpha + 255 * (255 - alpha) + 127) / 255);
        }
    }
    return out;
}

// The EXIF orientation (1 to 8) undone: mirror or flip first, then a quarter
// turn clockwise where the tag asks for one.
QImage upright(QImage image, int orientation) {
    // Orientation 3 is mirror plus flip, which is a half turn. Orientations 5 and 7 flip or mirror
    // before the quarter turn. Orientation 8 is a single three-quarter turn, and 1 leaves the
    // picture as it is.
    const bool mirror = orientation == 2 || orientation == 3 || orientation == 7;
    const bool flip = orientation == 3 || orientation == 4 || orientation == 5;
    if (orientation == 8) return image.transformed(QTransform().rotate(270));
    if (mirror || flip) image = std::move(image).mirrored(mirror, flip);
    if (orientation >= 5) image = image.transformed(QTransform().rotate(90));
    return image;
}

// Why the media layer's admission rule refused a picture file.
std::string refusalText(media::Refusal refusal) {
    switch (refusal) {
    case media::Refusal::missing:
        return "ファイルが見つかりません。";
    case media::Refusal::tooLarge:
        return "画像ファイルが大きすぎます（" + std::to_string(media::kMaxPictureBytes >> 20) +
               " MB まで）。";
    default:
        return detail::kNotAPicture;
    }
}

Decoded decode(const std::filesystem::path& path, QSize box, PictureFormat& format) {
    media::AdmittedFile refusal;
    const std::unique_ptr<detail::Source> opened = detail::openPicture(path, &refusal);
    // A refused file yields an empty image with orientation 1 and the refusal's text.
    if (!opened) return {{}, {}, {}, 1, refusalText(refusal.refusal)};
    const detail::Source& file = *opened;
    // The format is also handed back to the caller, which finish needs to decide on the sRGB
    // conversion.
    format = formatOfBytes(file.read(0, 32));
    switch (format) {
    case PictureFormat::heif:
        return detail::decodeHeif(file, box);
    case PictureFormat::webp:
        return detail::decodeWebp(file, box);
    case PictureFormat::png:
        return detail::decodePng(file, box);
    case PictureFormat::jpeg:
    case PictureFormat::bmp:
    case PictureFormat::gif:
        return detail::decodeWithQt(file, box);
    case PictureFormat::unknown:
        break;
    }
    return {{}, {}, {}, 1, detail::kNotAPicture};
}

// From the stored picture to what the album holds: on white, upright, sRGB.
// A reduced picture is reduced before the colours are converted, which then
// costs less.
QImage finish(Decoded decoded, QSize box, PictureFormat format) {
    QImage image = onWhite(decoded.image);
    // Releasing the decoded copy here keeps two full-size pictures from being held while scaling.
    decoded.image = QImage();
    if (box.isValid()) {
        // Orientations 5 to 8 swap width and height when made upright, so the stored picture is
        // fitted to the transposed box. For a box of 800 x 600 at orientation 6, the stored
        // picture fits 600 x 800 and ends up no larger than 800 x 600.
        const QSize stored = decoded.orientation >= 5 ? box.transposed() : box;
        if (image.width() > stored.width() || image.height() > stored.height())
            image = image.scaled(stored, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    image = upright(std::move(image), decoded.orientation);
    if (isConverted(format)) convertToSrgb(image, decoded.colours);
    return image;
}

} // namespace

Picture decodeForBox(const std::filesystem::path& file, QSize box) {
    PictureFormat format = PictureFormat::unknown;
    Decoded decoded = decode(file, box, format);
    // A decoder that fails without giving a reason is reported with the generic broken-file text.
    if (decoded.image.isNull())
        return {{}, {}, decoded.error.empty() ? detail::kBroken : decoded.error};
    const QSize natural = decoded.naturalSize;
    return {finish(std::move(decoded), box, format), natural, {}};
}

ConvertedPhoto convertToJpeg(const std::filesystem::path& file, int quarterTurns) {
    PictureFormat format = PictureFormat::unknown;
    Decoded decoded = decode(file, QSize(), format);
    if (decoded.image.isNull())
        return {{}, 0, decoded.error.empty() ? detail::kBroken : decoded.error};
    // The turn is applied after the picture is made upright, and an invalid QSize means no
    // reduction.
    const QImage image = turnedImage(finish(std::move(decoded), QSize(), format), quarterTurns);
    QualityJpeg jpeg = encodeLowestQuality(
        RgbPixels{image.constBits(), image.width(), image.height(), image.bytesPerLine()});
    if (jpeg.bytes.empty()) return {{}, 0, "JPEG に書き出せません。"};
    return {std::move(jpeg.bytes), jpeg.quality, {}};
}

} // namespace photos
