// HEIC and AVIF through libheif, which applies the file's own rotation,
// mirror and crop while it decodes.
#include "photos/CodecLibraries.h"
#include "photos/Decoders.h"

#include <memory>
#include <string_view>

namespace photos::detail {
namespace {

const HeifLibrary& lib() {
    return *heifLibrary();
}

struct ContextFree {
    void operator()(heif_context* context) const { lib().heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { lib().heif_image_handle_release(handle); }
};
struct NclxFree {
    void operator()(heif_color_profile_nclx* nclx) const {
        lib().heif_nclx_color_profile_free(nclx);
    }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;
using Nclx = std::unique_ptr<heif_color_profile_nclx, NclxFree>;

// libheif 1.15 reads still images only: a file that holds nothing else than an
// image sequence (brands msf1, avis, hevs) fails to read.
bool announcesSequence(std::string_view file) {
    const std::string_view bytes = file.substr(0, 64);
    const std::size_t size = bytes.size();
    if (size < 16 || bytes.substr(4, 4) != "ftyp") return false;
    for (std::size_t at = 8; at + 4 <= size; at += 4) {
        const std::string_view brand = bytes.substr(at, 4);
        if (brand == "msf1" || brand == "avis" || brand == "hevs") return true;
    }
    return false;
}

std::string readFailure(const heif_error& error, std::string_view file) {
    if (announcesSequence(file))
        return "連続した画像（動画）だけのファイルで、1 枚の画像として読み込めません。";
    if (error.code == heif_error_Unsupported_feature ||
        error.code == heif_error_Unsupported_filetype)
        return "この HEIF/AVIF の形式には対応していません。";
    return kBroken;
}

void describeColours(Decoded& decoded, const heif_image_handle* handle, const heif_image* image) {
    const heif_color_profile_type type = lib().heif_image_handle_get_color_profile_type(handle);
    if (type == heif_color_profile_type_rICC || type == heif_color_profile_type_prof) {
        std::string icc(lib().heif_image_handle_get_raw_color_profile_size(handle), '\0');
        if (!icc.empty() &&
            lib().heif_image_handle_get_raw_color_profile(handle, icc.data()).code ==
                heif_error_Ok) {
            decoded.colours.icc = std::move(icc);
            return;
        }
    }
    // An AVIF may describe its colours in the AV1 stream only, which the
    // decoded image carries.
    heif_color_profile_nclx* found = nullptr;
    if (lib().heif_image_handle_get_nclx_color_profile(handle, &found).code != heif_error_Ok &&
        lib().heif_image_get_nclx_color_profile(image, &found).code != heif_error_Ok)
        return;
    const Nclx nclx(found);
    // Unspecified primaries are taken as sRGB's, as every decoder takes them.
    if (nclx->color_primaries == heif_color_primaries_unspecified ||
        nclx->color_primary_white_x <= 0 || nclx->color_primary_white_y <= 0)
        return;
    decoded.colours.hasPrimaries = true;
    decoded.colours.primaries = {nclx->color_primary_red_x,   nclx->color_primary_red_y,
                                 nclx->color_primary_green_x, nclx->color_primary_green_y,
                                 nclx->color_primary_blue_x,  nclx->color_primary_blue_y,
                                 nclx->color_primary_white_x, nclx->color_primary_white_y};
    decoded.colours.transfer = int(nclx->transfer_characteristics);
}

// A thumbnail big enough for the box saves decoding the whole photo.
Handle handleFor(const heif_image_handle* primary, QSize wanted) {
    const int count = lib().heif_image_handle_get_number_of_thumbnails(primary);
    if (count <= 0) return {};
    heif_item_id ids[8];
    const int listed =
        lib().heif_image_handle_get_list_of_thumbnail_IDs(primary, ids, std::min(count, 8));
    for (int i = 0; i < listed; ++i) {
        heif_image_handle* thumbnail = nullptr;
        if (lib().heif_image_handle_get_thumbnail(primary, ids[i], &thumbnail).code !=
            heif_error_Ok)
            continue;
        Handle handle(thumbnail);
        if (lib().heif_image_handle_get_width(thumbnail) >= wanted.width() &&
            lib().heif_image_handle_get_height(thumbnail) >= wanted.height())
            return handle;
    }
    return {};
}

// What libheif holds at its peak while it decodes a handle: the planes as
// coded (counted as 4:4:4, the most a HEIF holds) and the interleaved RGB
// they become. A grid is decoded whole, whatever the size asked for.
qint64 heifDecoderBytes(const heif_image_handle* handle, bool alpha) {
    const qint64 pixels = qint64(lib().heif_image_handle_get_width(handle)) *
                          lib().heif_image_handle_get_height(handle);
    const int sample = lib().heif_image_handle_get_luma_bits_per_pixel(handle) > 8 ? 2 : 1;
    return pixels * ((alpha ? 4 : 3) * sample + (alpha ? 4 : 3));
}

} // namespace

Decoded decodeHeif(const Source& source, QSize box) {
    Decoded decoded;
    if (!heifLibrary()) return {{}, {}, {}, 1, missingLibrary("libheif")};
    // Read whole (the picture cap bounds it): libheif reads from memory.
    const std::string file = source.read(0, source.size());
    Context context(lib().heif_context_alloc());
    if (!context) return {{}, {}, {}, 1, kBroken};
    heif_error error = lib().heif_context_read_from_memory_without_copy(context.get(), file.data(),
                                                                        file.size(), nullptr);
    heif_image_handle* primaryHandle = nullptr;
    if (error.code == heif_error_Ok)
        error = lib().heif_context_get_primary_image_handle(context.get(), &primaryHandle);
    if (error.code != heif_error_Ok) {
        decoded.error = readFailure(error, file);
        return decoded;
    }
    const Handle primary(primaryHandle);
    // The handle's size is the picture as shown: rotation and crop applied.
    decoded.naturalSize = QSize(lib().heif_image_handle_get_width(primaryHandle),
                                lib().heif_image_handle_get_height(primaryHandle));
    if (decoded.naturalSize.isEmpty() ||
        qint64(decoded.naturalSize.width()) * decoded.naturalSize.height() > kMaxPixels) {
        decoded.error = decoded.naturalSize.isEmpty() ? kBroken : tooLarge(decoded.naturalSize);
        return decoded;
    }
    const bool primaryAlpha = lib().heif_image_handle_has_alpha_channel(primaryHandle);
    decoded.error = overBudget(decoded.naturalSize, heifDecoderBytes(primaryHandle, primaryAlpha),
                               primaryAlpha ? 4 : 3);
    if (!decoded.error.empty()) return decoded;
    const Handle thumbnail =
        box.isValid() ? handleFor(primaryHandle, sizeForBox(decoded.naturalSize, box)) : Handle();
    const heif_image_handle* chosen = thumbnail ? thumbnail.get() : primaryHandle;

    const bool alpha = lib().heif_image_handle_has_alpha_channel(chosen);
    heif_decoding_options* options = lib().heif_decoding_options_alloc();
    options->convert_hdr_to_8bit = 1;
    heif_image* image = nullptr;
    error = lib().heif_decode_image(
        chosen, &image, heif_colorspace_RGB,
        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options);
    lib().heif_decoding_options_free(options);
    if (error.code != heif_error_Ok || !image) {
        decoded.error = error.code == heif_error_Memory_allocation_error
                            ? tooLarge(decoded.naturalSize)
                            : readFailure(error, file);
        return decoded;
    }
    int stride = 0;
    uint8_t* pixels = lib().heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const int width = lib().heif_image_get_width(image, heif_channel_interleaved);
    const int height = lib().heif_image_get_height(image, heif_channel_interleaved);
    if (!pixels || width <= 0 || height <= 0) {
        lib().heif_image_release(image);
        decoded.error = kBroken;
        return decoded;
    }
    describeColours(decoded, chosen, image);
    if (thumbnail && decoded.colours.icc.empty() && !decoded.colours.hasPrimaries)
        describeColours(decoded, primaryHandle, image);
    // The picture stays in libheif's buffer, released with the last copy of the image.
    decoded.image = QImage(
        pixels, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888,
        [](void* held) { lib().heif_image_release(static_cast<heif_image*>(held)); }, image);
    return decoded;
}

} // namespace photos::detail
