/*
 * Subsets a font file with HarfBuzz. It loads the file as a blob, opens face 0, adds every
 * requested code point to the subset input's Unicode set, and returns the subset face's bytes.
 * Each HarfBuzz object is held by a unique_ptr with its destroy function, so every early return
 * releases what was made.
 */
#include "web/FontSubset.h"

#include <hb-subset.h>
#include <hb.h>
#include <memory>

namespace web {

std::optional<std::string> subsetFont(const std::filesystem::path& file,
                                      const std::set<char32_t>& characters, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<std::string> {
        if (error) *error = why + (": " + file.string());
        return std::nullopt;
    };
    std::unique_ptr<hb_blob_t, decltype(&hb_blob_destroy)> blob(
        hb_blob_create_from_file_or_fail(file.c_str()), hb_blob_destroy);
    if (!blob) return fail("フォントファイルを読めません");
    std::unique_ptr<hb_face_t, decltype(&hb_face_destroy)> face(hb_face_create(blob.get(), 0),
                                                                hb_face_destroy);
    // A blob that is not a font yields a face with no glyphs, which is taken as not a font.
    if (hb_face_get_glyph_count(face.get()) == 0) return fail("フォントではありません");
    std::unique_ptr<hb_subset_input_t, decltype(&hb_subset_input_destroy)> input(
        hb_subset_input_create_or_fail(), hb_subset_input_destroy);
    if (!input) return fail("フォントを切り出せません");
    hb_set_t* unicodes = hb_subset_input_unicode_set(input.get());
    for (char32_t c : characters)
        hb_set_add(unicodes, c);
    std::unique_ptr<hb_face_t, decltype(&hb_face_destroy)> subset(
        hb_subset_or_fail(face.get(), input.get()), hb_face_destroy);
    if (!subset) return fail("フォントを切り出せません");
    std::unique_ptr<hb_blob_t, decltype(&hb_blob_destroy)> out(hb_face_reference_blob(subset.get()),
                                                               hb_blob_destroy);
    unsigned length = 0;
    const char* data = hb_blob_get_data(out.get(), &length);
    // An empty result blob counts as a failed subset.
    if (!data || length == 0) return fail("フォントを切り出せません");
    return std::string(data, length);
}

} // namespace web
