// WebP through libwebp: a still picture decoded straight into the image at
// the size asked for; an animation's first frame on its canvas.
#include "photos/CodecLibraries.h"
#include "photos/Decoders.h"
#include "photos/Exif.h"

#include <fstream>
#include <iterator>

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

} // namespace

Decoded decodeWebp(const std::filesystem::path& file, QSize box) {
    Decoded decoded;
    if (!webpLibrary()) return {{}, {}, {}, 1, missingLibrary("libwebp")};
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
    if (flags & ANIMATION_FLAG) {
        decoded.image = firstFrame(data, stored);
    } else {
        WebPBitstreamFeatures features;
        if (lib().WebPGetFeaturesInternal(data.bytes, data.size, &features,
                                          WEBP_DECODER_ABI_VERSION) == VP8_STATUS_OK) {
            const QSize upright = sizeForBox(decoded.naturalSize, box);
            decoded.image =
                still(data, stored, sideways ? upright.transposed() : upright, features.has_alpha);
        }
    }
    if (decoded.image.isNull()) decoded.error = kBroken;
    return decoded;
}

} // namespace photos::detail
