// WebP through libwebp: a still picture decoded straight into the image at
// the size asked for; an animation's first frame on its canvas.
#include "photos/Decoders.h"
#include "photos/Exif.h"

#include <fstream>
#include <iterator>
#include <webp/decode.h>
#include <webp/demux.h>

namespace photos::detail {
namespace {

std::string chunk(const WebPDemuxer* demux, const char* fourcc) {
    WebPChunkIterator iterator;
    std::string bytes;
    if (WebPDemuxGetChunk(demux, fourcc, 1, &iterator))
        bytes.assign(reinterpret_cast<const char*>(iterator.chunk.bytes), iterator.chunk.size);
    WebPDemuxReleaseChunkIterator(&iterator);
    return bytes;
}

QImage firstFrame(const WebPData& data, QSize canvas) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return {};
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (!decoder) return {};
    QImage frame;
    std::uint8_t* pixels = nullptr;
    int timestamp = 0;
    if (WebPAnimDecoderGetNext(decoder, &pixels, &timestamp) && pixels)
        frame = QImage(pixels, canvas.width(), canvas.height(), canvas.width() * 4,
                       QImage::Format_RGBA8888)
                    .copy();
    WebPAnimDecoderDelete(decoder);
    return frame;
}

QImage still(const WebPData& data, QSize stored, QSize size, bool alpha) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return {};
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
    const VP8StatusCode status = WebPDecode(data.bytes, data.size, &config);
    WebPFreeDecBuffer(&config.output);
    return status == VP8_STATUS_OK ? image : QImage();
}

} // namespace

Decoded decodeWebp(const std::filesystem::path& file, QSize box) {
    Decoded decoded;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    if (!demux) {
        decoded.error = kBroken;
        return decoded;
    }
    const QSize stored(int(WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH)),
                       int(WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT)));
    const std::uint32_t flags = WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS);
    if (flags & ICCP_FLAG) decoded.colours.icc = chunk(demux, "ICCP");
    if (flags & EXIF_FLAG) decoded.orientation = exifOrientation(chunk(demux, "EXIF"));
    WebPDemuxDelete(demux);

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
        if (WebPGetFeatures(data.bytes, data.size, &features) == VP8_STATUS_OK) {
            const QSize upright = sizeForBox(decoded.naturalSize, box);
            decoded.image =
                still(data, stored, sideways ? upright.transposed() : upright, features.has_alpha);
        }
    }
    if (decoded.image.isNull()) decoded.error = kBroken;
    return decoded;
}

} // namespace photos::detail
