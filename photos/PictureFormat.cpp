#include "photos/PictureFormat.h"

#include "formats/Jpeg.h"
#include "formats/Png.h"
#include "formats/Riff.h"
#include "media/MediaFiles.h"
#include "photos/CodecLibraries.h"

#include <unistd.h>

namespace photos {

PictureFormat formatOfBytes(std::string_view head) {
    if (formats::jpeg::hasStart(head)) return PictureFormat::jpeg;
    if (head.starts_with("BM")) return PictureFormat::bmp;
    if (head.starts_with("GIF87a") || head.starts_with("GIF89a")) return PictureFormat::gif;
    if (formats::png::hasSignature(head)) return PictureFormat::png;
    if (formats::riff::isWebp(head)) return PictureFormat::webp;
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
    const int fd = media::openAdmitted(file, media::MediaKind::picture, nullptr);
    if (fd < 0) return PictureFormat::unknown;
    char head[32] = {};
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    return formatOfBytes(std::string_view(head, got > 0 ? std::size_t(got) : 0));
}

std::string fileCapText() {
    return "画像ファイルが大きすぎます（" + std::to_string(media::kMaxPictureBytes >> 20) +
           " MB まで）。";
}

std::string overFileCap(const std::filesystem::path& file) {
    media::AdmittedFile refusal;
    const int fd = media::openAdmitted(file, media::MediaKind::picture, &refusal);
    if (fd >= 0) ::close(fd);
    return refusal.refusal == media::Refusal::tooLarge ? fileCapText() : std::string();
}

bool isConverted(PictureFormat format) {
    return format == PictureFormat::png || format == PictureFormat::webp ||
           format == PictureFormat::heif;
}

} // namespace photos
