// WebP through libwebp: a still picture decoded straight into the image at
// the size asked for; an animation's first frame on its canvas.
#include "photos/CodecLibraries.h"
#include "photos/Decoders.h"
#include "photos/Exif.h"

namespace photos::detail {
namespace {

const WebpLibrary& lib() {
    return *webpLibrary();
}

std::string chunk(const WebPDemuxer* demux, const char* fourcc) {
    WebPChunkIterator iterator;
    std::string bytes;
    if (lib().WebPDemuxGetChunk(demux, fourcc, 1, &iterator))
        bytes.assign(reinterpret_cast<const char*>(iterator.chunk.bytes), iterator.chunk.size);
    lib().WebPDemuxReleaseChunkIterator(&iterator);
    return bytes;
}

QImage firstFrame(const WebPData& data, QSize canvas) {
    WebPAnimDecoderOptions options;
    if (!lib().WebPAnimDecoderOptionsInitInternal(&options, WEBP_DEMUX_ABI_VERSION)) return {};
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder =
        lib().WebPAnimDecoderNewInternal(&data, &options, WEBP_DEMUX_ABI_VERSION);
    if (!decoder) return {};
    QImage frame;
    std::uint8_t* pixels = nullptr;
    int timestamp = 0;
    if (lib().WebPAnimDecoderGetNext(decoder, &pixels, &timestamp) && pixels)
        frame = QImage(pixels, canvas.width(), canvas.height(), canvas.width() * 4,
                       QImage::Format_RGBA8888)
                    .copy();
    lib().WebPAnimDecoderDelete(decoder);
    return frame;
}

QImage still(const WebPData& data, QSize stored, QSize size, bool alpha) {
    WebPDecoderConfig config;
    if (!lib().WebPInitDecoderConfigInternal(&config, WEBP_DECODER_ABI_VERSION)) return {};
    QImage image(size, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (image.isNull()) return {};
    if (size != stored) {
        config.options.use_scaling = 1;
        config.options.scaled_width = size.width();
        config.options.scaled_height = size.height();
    }
    config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    config.output.u.RGBA.stride = int(image.bytesPerLine());
    config.output.u.RGBA.size = std::size_t(image.sizeInBytes());
    const VP8StatusCode status = lib().WebPDecode(data.bytes, data.size, &config);
    lib().WebPFreeDecBuffer(&config.output);
    return status == VP8_STATUS_OK ? image : QImage();
}

// The RIFF container says how long it is: only that is read, and never more
// than the file holds.
std::string riffBytes(const Source& file) {
    const std::string header = file.read(0, 12);
    if (header.size() < 12) return header;
    const auto byte = [&](int i) { return std::int64_t(std::uint8_t(header[std::size_t(i)])); };
    const std::int64_t riff = byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24;
    return file.read(0, std::min(riff + 8, std::int64_t(file.size())));
}

// What libwebp holds at its peak besides the picture it gives: a lossless
// picture is decoded whole into a buffer of its own, whatever the size asked
// for; an animation keeps two canvases, and the first frame is copied off.
qint64 webpDecoderBytes(QSize stored, QSize size, bool lossless, bool animated, bool alpha) {
    const qint64 pixels = qint64(stored.width()) * stored.height();
    if (animated) return pixels * 4 * 3;
    const qint64 output = qint64(size.width()) * size.height() * (alpha ? 4 : 3);
    return output + (lossless ? pixels * 4 : alpha ? pixels : 0);
}

} // namespace

Decoded decodeWebp(const Source& file, QSize box) {
    Decoded decoded;
    if (!webpLibrary()) return {{}, {}, {}, 1, missingLibrary("libwebp")};
    const std::string bytes = riffBytes(file);
    const WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    WebPDemuxer* demux = lib().WebPDemuxInternal(&data, 0, nullptr, WEBP_DEMUX_ABI_VERSION);
    if (!demux) {
        decoded.error = kBroken;
        return decoded;
    }
    const QSize stored(int(lib().WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH)),
                       int(lib().WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT)));
    const std::uint32_t flags = lib().WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS);
    if (flags & ICCP_FLAG) decoded.colours.icc = chunk(demux, "ICCP");
    if (flags & EXIF_FLAG) decoded.orientation = exifOrientation(chunk(demux, "EXIF"));
    lib().WebPDemuxDelete(demux);

    if (stored.isEmpty() || qint64(stored.width()) * stored.height() > kMaxPixels) {
        decoded.error = stored.isEmpty() ? kBroken : tooLarge(stored);
        return decoded;
    }
    const bool sideways = decoded.orientation >= 5;
    decoded.naturalSize = sideways ? stored.transposed() : stored;
    const bool animated = flags & ANIMATION_FLAG;
    WebPBitstreamFeatures features{};
    if (!animated && lib().WebPGetFeaturesInternal(data.bytes, data.size, &features,
                                                   WEBP_DECODER_ABI_VERSION) != VP8_STATUS_OK) {
        decoded.error = kBroken;
        return decoded;
    }
    // Lossless (2) or mixed (0, an extended file whose first frame libwebp
    // tells no further) are both counted as lossless.
    const bool lossless = features.format != 1;
    const bool alpha = animated || features.has_alpha;
    decoded.error =
        overBudget(decoded.naturalSize, webpDecoderBytes(stored, stored, lossless, animated, alpha),
                   alpha ? 4 : 3);
    if (!decoded.error.empty()) return decoded;
    if (animated) {
        decoded.image = firstFrame(data, stored);
    } else {
        const QSize upright = sizeForBox(decoded.naturalSize, box);
        decoded.image =
            still(data, stored, sideways ? upright.transposed() : upright, features.has_alpha);
    }
    if (decoded.image.isNull()) decoded.error = kBroken;
    return decoded;
}

} // namespace photos::detail
