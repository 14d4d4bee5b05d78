#include "photos/PictureFormat.h"

#include "photos/CodecLibraries.h"

#include <fstream>

namespace photos {

PictureFormat formatOfBytes(std::string_view head) {
    if (head.starts_with("\xFF\xD8\xFF")) return PictureFormat::jpeg;
    if (head.starts_with("BM")) return PictureFormat::bmp;
    if (head.starts_with("GIF87a") || head.starts_with("GIF89a")) return PictureFormat::gif;
    if (head.starts_with("\x89PNG\r\n\x1A\n")) return PictureFormat::png;
    if (head.size() >= 12 && head.starts_with("RIFF") && head.substr(8, 4) == "WEBP")
        return PictureFormat::webp;
    // A HEIF that libheif knows but cannot read is still a HEIF: its decode
    // says why. Every HEIF starts with its ftyp box, which spares opening
    // libheif for anything else.
    if (head.size() < 12 || head.substr(4, 4) != "ftyp") return PictureFormat::unknown;
    const detail::HeifLibrary* heif = detail::heifLibrary();
    if (!heif || heif->heif_check_filetype(reinterpret_cast<const std::uint8_t*>(head.data()),
                                           int(head.size())) != heif_filetype_no)
        return PictureFormat::heif;
    return PictureFormat::unknown;
}

PictureFormat formatOf(const std::filesystem::path& file) {
    // A pipe or a device under a picture's name would block the read.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return PictureFormat::unknown;
    std::ifstream in(file, std::ios::binary);
    char head[32] = {};
    in.read(head, sizeof head);
    return formatOfBytes(std::string_view(head, std::size_t(in.gcount())));
}

bool isConverted(PictureFormat format) {
    return format == PictureFormat::png || format == PictureFormat::webp ||
           format == PictureFormat::heif;
}

} // namespace photos
