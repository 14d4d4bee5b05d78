/*
 * Writes phone-style sample pictures with the codec libraries themselves: HEIC and AVIF through
 * libheif, WebP stills and animations through libwebp with its mux adding EXIF and ICCP chunks,
 * and PNG through Qt with an eXIf chunk spliced in after the header. The Display P3 profile is
 * built with lcms2, both as bytes to embed and as the target of a one-colour transform. EXIF
 * blocks come from exifBlock, and each picture writer reports failure as false.
 */
#include "samplemedia/SamplePhotos.h"
#include "samplemedia/SamplePictures.h"

#include <QBuffer>
#include <array>
#include <fstream>
#include <lcms2.h>
#include <libheif/heif.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace samplemedia {
namespace {

// RGB888 for opaque images and RGBA8888 otherwise, so the byte layout matches the interleaved
// chroma that writeHeif picks from the result's format.
QImage rgbOrRgba(const QImage& image) {
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGBA8888
                                                         : QImage::Format_RGB888);
}

// The stream's state after the write covers both a file that could not be opened and a short
// write, giving false in either case.
bool writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

// Builds a fresh profile on each call, which the caller must close. The parametric curve type 4
// takes five values, and one curve object serves all three channels.
cmsHPROFILE makeDisplayP3() {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    const double srgb[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

// Bitwise reflected CRC-32, as PNG chunks use: start from all ones, fold in each byte low bit
// first, and invert at the end. 0u - (crc & 1u) is all ones when the low bit is set and zero
// otherwise, so the polynomial is XORed in only then, without a branch.
std::uint32_t crc32(const QByteArray& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= std::uint8_t(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first, as PNG stores chunk lengths and CRCs: 26 appends 00 00 00 1A.
void putBigEndian32(QByteArray& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xff));
}

// The final 1 asks the mux to keep its own copy, so bytes need only outlive this call.
bool addChunk(WebPMux* mux, const char* fourcc, const std::string& bytes) {
    const WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    return WebPMuxSetChunk(mux, fourcc, &data, 1) == WEBP_MUX_OK;
}

} // namespace

// Each libheif object is released at the end whatever happened; ok gates every stage, so a failure
// skips the remaining stages but still reaches the cleanup.
bool writeHeif(const std::filesystem::path& file, const QImage& image, const HeifOptions& options) {
    const QImage pixels = rgbOrRgba(image);
    const bool alpha = pixels.format() == QImage::Format_RGBA8888;
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* picture = nullptr;
    heif_encoding_options* encoding = heif_encoding_options_alloc();
    bool ok = heif_context_get_encoder_for_format(
                  context, options.av1 ? heif_compression_AV1 : heif_compression_HEVC, &encoder)
                  .code == heif_error_Ok;
    if (ok) {
        if (options.lossless)
            heif_encoder_set_lossless(encoder, 1);
        else
            heif_encoder_set_lossy_quality(encoder, options.quality);
        // Samples are written fast: how well they compress does not matter.
        heif_encoder_set_parameter(encoder, options.av1 ? "speed" : "preset",
                                   options.av1 ? "9" : "ultrafast");
        // An empty picture with one interleaved plane of 8 bits a sample, which the copy below
        // fills.
        ok = heif_image_create(pixels.width(), pixels.height(), heif_colorspace_RGB,
                               alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                               &picture)
                     .code == heif_error_Ok &&
             heif_image_add_plane(picture, heif_channel_interleaved, pixels.width(),
                                  pixels.height(), 8)
                     .code == heif_error_Ok;
    }
    if (ok) {
        int stride = 0;
        std::uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
        // Either side may pad its rows, so rows are copied one at a time with only their pixel
        // bytes: a 3-pixel RGB row is 9 bytes, which Qt stores in 12, and libheif's stride may
        // differ again.
        const int rowBytes = pixels.width() * (alpha ? 4 : 3);
        for (int y = 0; y < pixels.height(); ++y)
            std::copy_n(pixels.constScanLine(y), rowBytes, plane + std::ptrdiff_t(y) * stride);
        if (!options.icc.empty())
            heif_image_set_raw_color_profile(picture, "prof", options.icc.data(),
                                             options.icc.size());
        // The nclx box gets the chosen primaries with fixed transfer and matrix codes and full
        // range; the allocated profile is freed right after being set on the picture.
        if (options.nclxPrimaries) {
            heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
            heif_nclx_color_profile_set_color_primaries(nclx, std::uint16_t(options.nclxPrimaries));
            heif_nclx_color_profile_set_transfer_characteristics(nclx, 13);
            heif_nclx_color_profile_set_matrix_coefficients(nclx, 6);
            nclx->full_range_flag = 1;
            heif_image_set_nclx_color_profile(picture, nclx);
            heif_nclx_color_profile_free(nclx);
        }
        // The EXIF-style number is cast straight to libheif's orientation, whose values follow the
        // EXIF numbering.
        encoding->image_orientation = heif_orientation(options.orientation);
        // Left to itself, libheif writes no nclx box into a HEIC (macOS once
        // refused such files).
        encoding->macOS_compatibility_workaround_no_nclx_profile = 0;
        heif_image_handle* handle = nullptr;
        ok = heif_context_encode_image(context, picture, encoder, encoding, &handle).code ==
             heif_error_Ok;
        // EXIF needs the handle of the encoded image, so it is added only after a successful
        // encode; its orientation can differ from the one in the boxes.
        if (ok && options.exifOrientation) {
            const QByteArray exif = exifBlock(options.exifOrientation);
            heif_context_add_exif_metadata(context, handle, exif.constData(), int(exif.size()));
        }
        if (handle) heif_image_handle_release(handle);
        // Nothing reaches the disk until the whole context is written here, and only if every
        // earlier stage succeeded.
        ok = ok && heif_context_write_to_file(context, file.c_str()).code == heif_error_Ok;
    }
    heif_encoding_options_free(encoding);
    if (picture) heif_image_release(picture);
    if (encoder) heif_encoder_release(encoder);
    heif_context_free(context);
    return ok;
}

bool writeWebp(const std::filesystem::path& file, const std::vector<QImage>& frames,
               const WebpOptions& options) {
    // Every frame is converted to RGBA8888 and encoded lossless; the result then goes through a
    // mux so that EXIF and ICCP chunks can be added.
    if (frames.empty()) return false;
    const QSize size = frames.front().size();
    WebPData assembled;
    WebPDataInit(&assembled);
    // A single frame skips the animation encoder and gives a plain still file; its buffer comes
    // from libwebp and is released by WebPDataClear below.
    if (frames.size() == 1) {
        const QImage rgba = frames.front().convertToFormat(QImage::Format_RGBA8888);
        std::uint8_t* output = nullptr;
        const std::size_t bytes = WebPEncodeLosslessRGBA(
            rgba.constBits(), rgba.width(), rgba.height(), int(rgba.bytesPerLine()), &output);
        if (!bytes) return false;
        assembled.bytes = output;
        assembled.size = bytes;
    } else {
        WebPAnimEncoderOptions animation;
        WebPConfig config;
        if (!WebPAnimEncoderOptionsInit(&animation) || !WebPConfigInit(&config)) return false;
        config.lossless = 1;
        // The canvas takes the first frame's size.
        WebPAnimEncoder* encoder = WebPAnimEncoderNew(size.width(), size.height(), &animation);
        int timestamp = 0;
        bool ok = encoder != nullptr;
        for (const QImage& frame : frames) {
            const QImage rgba = frame.convertToFormat(QImage::Format_RGBA8888);
            WebPPicture picture;
            WebPPictureInit(&picture);
            picture.use_argb = 1;
            picture.width = rgba.width();
            picture.height = rgba.height();
            // Once ok turns false, later frames are neither imported nor added, but each picture
            // is still freed and the timestamps still advance.
            ok = ok &&
                 WebPPictureImportRGBA(&picture, rgba.constBits(), int(rgba.bytesPerLine())) &&
                 WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
            WebPPictureFree(&picture);
            // Frames start 100 ms apart: three frames get 0, 100 and 200.
            timestamp += 100;
        }
        // The closing call with no picture marks where the last frame ends, 300 for three frames,
        // so it too lasts 100 ms; only then is the animation assembled.
        ok = ok && WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr) &&
             WebPAnimEncoderAssemble(encoder, &assembled);
        if (encoder) WebPAnimEncoderDelete(encoder);
        if (!ok) return false;
    }
    // With copying asked for, the mux holds its own bytes, so assembled is freed at once.
    WebPMux* mux = WebPMuxCreate(&assembled, 1);
    WebPDataClear(&assembled);
    if (!mux) return false;
    bool ok = true;
    if (options.exifOrientation) {
        const QByteArray exif = exifBlock(options.exifOrientation);
        ok = addChunk(mux, "EXIF", exif.toStdString());
    }
    // EXIF goes in before ICCP, and a failed EXIF chunk skips the ICCP chunk.
    if (!options.icc.empty()) ok = ok && addChunk(mux, "ICCP", options.icc);
    WebPData output;
    WebPDataInit(&output);
    ok = ok && WebPMuxAssemble(mux, &output) == WEBP_MUX_OK &&
         writeBytes(file, std::string(reinterpret_cast<const char*>(output.bytes), output.size));
    WebPDataClear(&output);
    WebPMuxDelete(mux);
    return ok;
}

bool writePng(const std::filesystem::path& file, const QImage& image, int exifOrientation) {
    // Qt encodes into memory first, so the eXIf chunk can be spliced in before anything is
    // written.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return false;
    if (exifOrientation) {
        const QByteArray body = QByteArray("eXIf") + exifBlock(exifOrientation);
        QByteArray chunk;
        // A chunk's length counts only its data, not the four type bytes at the front of body,
        // while the CRC covers type and data: 26 bytes of EXIF give a length of 26 and a CRC over
        // 30 bytes.
        putBigEndian32(chunk, std::uint32_t(body.size() - 4));
        chunk += body;
        putBigEndian32(chunk, crc32(body));
        // The 25 bytes are the header chunk's length, type, 13 data bytes and CRC, so the new
        // chunk lands at offset 33, ahead of every other chunk Qt wrote.
        png.insert(8 + 25, chunk); // after the signature and the header chunk
    }
    return writeBytes(file, png.toStdString());
}

// lcms2 is asked twice: first with no buffer, for the size, then to fill a string of exactly that
// size.
std::string displayP3Profile() {
    cmsHPROFILE profile = makeDisplayP3();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// A one-pixel 8-bit transform, built and torn down on each call; the returned colour is opaque
// whatever srgb's alpha was.
QColor srgbToDisplayP3(QColor srgb) {
    cmsHPROFILE from = cmsCreate_sRGBProfile();
    cmsHPROFILE to = makeDisplayP3();
    cmsHTRANSFORM transform =
        cmsCreateTransform(from, TYPE_RGB_8, to, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    const std::array<std::uint8_t, 3> in{std::uint8_t(srgb.red()), std::uint8_t(srgb.green()),
                                         std::uint8_t(srgb.blue())};
    std::array<std::uint8_t, 3> out{};
    cmsDoTransform(transform, in.data(), out.data(), 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(to);
    cmsCloseProfile(from);
    return QColor(out[0], out[1], out[2]);
}

} // namespace samplemedia
