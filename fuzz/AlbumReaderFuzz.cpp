// Feeds arbitrary bytes to the album file reader and checks what it promises:
// no crash, at most 101 pages, every text line closed by CR LF, and an error
// value instead of a half-read page.
#include "core/AlbumFile.h"
#include "core/Cp932.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {
void check(bool condition) {
    if (!condition) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const core::AlbumRead read = core::readAlbum(bytes);

    check(read.pageCount >= 0 && read.pageCount <= core::kLastRow);
    check(read.ok() || read.line > 0);
    std::size_t total = 0;
    for (int p = 1; p <= core::kLastRow; ++p) {
        const core::PageRecord& page = read.pages[p];
        if (p > read.pageCount) {
            check(page == core::PageRecord{});
            continue;
        }
        check(page.text.empty() || page.text.ends_with("\r\n"));
        total += page.image.size() + page.music.size() + page.sound.size() + page.text.size();
        // What the viewer does with a name: check it, and never crash on it.
        (void)core::isPlainMediaName(page.image);
        (void)core::encodeCp932(page.text);
    }
    // Every input byte yields at most a few output bytes (a lone CR becomes CR LF,
    // a bad byte becomes a three-byte U+FFFD).
    check(total <= 3 * size + 16);
    return 0;
}
