/*
 * Opens each codec library with dlopen on first need and fills a static table of function pointers
 * by looking every listed name up with dlsym. The public accessors keep the result in a
 * function-local static, so the opening runs once per process, and they hand out a table only when
 * the library and every one of its functions were found.
 */
#include "photos/CodecLibraries.h"

#include <dlfcn.h>

namespace photos::detail {
namespace {

// RTLD_NOW resolves the library's symbols while it loads, so a missing dependency fails here
// instead of at a later call; RTLD_LOCAL keeps its symbols out of the global lookup.
void* open(const char* soname) {
    return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

template <class Function> bool bind(void* library, const char* name, Function& slot) {
    slot = library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
    return slot != nullptr;
}

// bind runs before the "&& ok", so every slot is still looked up after a failure, while ok stays
// false once any lookup has failed.
#define PHOTOS_BIND(function) ok = bind(library, #function, table.function) && ok;

HeifLibrary* openHeif() {
    static HeifLibrary table;
    void* library = open("libheif.so.1");
    bool ok = library != nullptr;
    PHOTOS_HEIF_FUNCTIONS(PHOTOS_BIND)
    return ok ? &table : nullptr;
}

WebpLibrary* openWebp() {
    static WebpLibrary table;
    void* library = open("libwebp.so.7");
    bool ok = library != nullptr;
    PHOTOS_WEBP_FUNCTIONS(PHOTOS_BIND)
    library = open("libwebpdemux.so.2");
    ok = library != nullptr && ok;
    PHOTOS_WEBPDEMUX_FUNCTIONS(PHOTOS_BIND)
    return ok ? &table : nullptr;
}

LcmsLibrary* openLcms() {
    static LcmsLibrary table;
    void* library = open("liblcms2.so.2");
    bool ok = library != nullptr;
    PHOTOS_LCMS_FUNCTIONS(PHOTOS_BIND)
    return ok ? &table : nullptr;
}

#undef PHOTOS_BIND

} // namespace

const HeifLibrary* heifLibrary() {
    // A failed open is cached as nullptr too, so later calls never retry.
    static const HeifLibrary* const library = openHeif();
    return library;
}

const WebpLibrary* webpLibrary() {
    static const WebpLibrary* const library = openWebp();
    return library;
}

const LcmsLibrary* lcmsLibrary() {
    static const LcmsLibrary* const library = openLcms();
    return library;
}

std::string missingLibrary(const char* library) {
    return std::string("この画像を読むためのライブラリ（") + library +
           "）が見つかりません。インストールを確かめて下さい。";
}

} // namespace photos::detail
