#pragma once
// libheif, libwebp and lcms2, opened on the first picture that needs them
// instead of by the dynamic loader at start: libheif alone brings its HEVC and
// AV1 coders (x265, libde265, dav1d, aom) and their runtime, some milliseconds
// of every start of the editor, which opens a phone's picture rarely if ever.
// The headers still give the types; every call goes through these tables.
#include <lcms2.h>
#include <libheif/heif.h>
#include <string>
#include <webp/decode.h>
#include <webp/demux.h>

namespace photos::detail {

#define PHOTOS_HEIF_FUNCTIONS(X)                                                                   \
    X(heif_check_filetype)                                                                         \
    X(heif_context_alloc)                                                                          \
    X(heif_context_free)                                                                           \
    X(heif_context_get_primary_image_handle)                                                       \
    X(heif_context_read_from_file)                                                                 \
    X(heif_context_read_from_memory_without_copy)                                                  \
    X(heif_decode_image)                                                                           \
    X(heif_decoding_options_alloc)                                                                 \
    X(heif_decoding_options_free)                                                                  \
    X(heif_image_get_height)                                                                       \
    X(heif_image_get_nclx_color_profile)                                                           \
    X(heif_image_get_plane)                                                                        \
    X(heif_image_get_width)                                                                        \
    X(heif_image_handle_get_color_profile_type)                                                    \
    X(heif_image_handle_get_height)                                                                \
    X(heif_image_handle_get_list_of_metadata_block_IDs)                                            \
    X(heif_image_handle_get_list_of_thumbnail_IDs)                                                 \
    X(heif_image_handle_get_luma_bits_per_pixel)                                                   \
    X(heif_image_handle_get_metadata)                                                              \
    X(heif_image_handle_get_metadata_size)                                                         \
    X(heif_image_handle_get_nclx_color_profile)                                                    \
    X(heif_image_handle_get_number_of_metadata_blocks)                                             \
    X(heif_image_handle_get_number_of_thumbnails)                                                  \
    X(heif_image_handle_get_raw_color_profile)                                                     \
    X(heif_image_handle_get_raw_color_profile_size)                                                \
    X(heif_image_handle_get_thumbnail)                                                             \
    X(heif_image_handle_get_width)                                                                 \
    X(heif_image_handle_has_alpha_channel)                                                         \
    X(heif_image_handle_release)                                                                   \
    X(heif_image_release)                                                                          \
    X(heif_nclx_color_profile_free)

// The header's inline helpers (WebPDemux, WebPGetFeatures and the like) call
// these with the ABI version they were compiled against.
#define PHOTOS_WEBP_FUNCTIONS(X)                                                                   \
    X(WebPDecode)                                                                                  \
    X(WebPFreeDecBuffer)                                                                           \
    X(WebPGetFeaturesInternal)                                                                     \
    X(WebPInitDecoderConfigInternal)

#define PHOTOS_WEBPDEMUX_FUNCTIONS(X)                                                              \
    X(WebPAnimDecoderDelete)                                                                       \
    X(WebPAnimDecoderGetNext)                                                                      \
    X(WebPAnimDecoderNewInternal)                                                                  \
    X(WebPAnimDecoderOptionsInitInternal)                                                          \
    X(WebPDemuxDelete)                                                                             \
    X(WebPDemuxGetChunk)                                                                           \
    X(WebPDemuxGetI)                                                                               \
    X(WebPDemuxInternal)                                                                           \
    X(WebPDemuxReleaseChunkIterator)

#define PHOTOS_LCMS_FUNCTIONS(X)                                                                   \
    X(cmsBuildParametricToneCurve)                                                                 \
    X(cmsCloseProfile)                                                                             \
    X(cmsCreateRGBProfile)                                                                         \
    X(cmsCreateTransform)                                                                          \
    X(cmsCreate_sRGBProfile)                                                                       \
    X(cmsDeleteTransform)                                                                          \
    X(cmsDoTransformLineStride)                                                                    \
    X(cmsFreeToneCurve)                                                                            \
    X(cmsGetColorSpace)                                                                            \
    X(cmsOpenProfileFromMem)

#define PHOTOS_SLOT(function) decltype(&::function) function = nullptr;
struct HeifLibrary {
    PHOTOS_HEIF_FUNCTIONS(PHOTOS_SLOT)
};
struct WebpLibrary {
    PHOTOS_WEBP_FUNCTIONS(PHOTOS_SLOT)
    PHOTOS_WEBPDEMUX_FUNCTIONS(PHOTOS_SLOT)
};
struct LcmsLibrary {
    PHOTOS_LCMS_FUNCTIONS(PHOTOS_SLOT)
};
#undef PHOTOS_SLOT

// Each opened on its first call and kept for the life of the process; nullptr
// when the library or one of its functions is missing, then and on every
// later call. The handles are never closed: pictures decoded by libheif keep
// pointing into its buffers.
const HeifLibrary* heifLibrary();
const WebpLibrary* webpLibrary();
const LcmsLibrary* lcmsLibrary();

// Japanese, naming the library, for a picture that cannot be read without it.
std::string missingLibrary(const char* library);

} // namespace photos::detail
