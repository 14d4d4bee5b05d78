#include "photos/PhotoTime.h"

#include "media/MediaFiles.h"
#include "photos/CodecLibraries.h"
#include "photos/Decoders.h"
#include "photos/PictureFormat.h"
#include "photos/Tiff.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace photos {
namespace {

constexpr std::uint16_t kExifPointer = 0x8769;
constexpr std::uint16_t kDateTimeOriginal = 0x9003;
constexpr std::uint16_t kOffsetTimeOriginal = 0x9011;
constexpr std::uint16_t kSubSecTimeOriginal = 0x9291;
constexpr std::uint16_t kLongType = 4;

int digits(std::string_view text, std::size_t at, std::size_t count, bool& ok) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') {
            ok = false;
            return 0;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

// Only a regular file within the picture cap is read at all: a pipe or a
// huge file named like a photo never holds the import up.
File openFile(const std::filesystem::path& file) {
    media::AdmittedFile refusal;
    const int fd = media::openAdmitted(file, media::MediaKind::picture, &refusal);
    if (fd < 0) return File(nullptr, std::fclose);
    FILE* in = fdopen(fd, "rb");
    if (!in) ::close(fd);
    return File(in, std::fclose);
}

std::string readBytes(FILE* in, std::size_t size) {
    std::string bytes(size, '\0');
    bytes.resize(std::fread(bytes.data(), 1, size, in));
    return bytes;
}

std::uint32_t bigEndian(std::string_view bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | std::uint8_t(bytes[at + std::size_t(i)]);
    return value;
}

struct Headers {
    bool readable = false;
    std::string exif;
};

// Markers up to the frame header: the Exif segment and the frame's size.
Headers jpegHeaders(FILE* in) {
    Headers found;
    if (readBytes(in, 2) != "\xFF\xD8") return found;
    for (;;) {
        std::string marker = readBytes(in, 2);
        if (marker.size() < 2 || std::uint8_t(marker[0]) != 0xFF) return found;
        while (std::uint8_t(marker[1]) == 0xFF) { // fill bytes
            const std::string next = readBytes(in, 1);
            if (next.empty()) return found;
            marker[1] = next[0];
        }
        const auto code = std::uint8_t(marker[1]);
        if (code == 0xD9 || code == 0xDA) return found; // the end, or scan data before a frame
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue;
        const std::string length = readBytes(in, 2);
        if (length.size() < 2) return found;
        const std::uint32_t size = bigEndian(length, 0, 2);
        if (size < 2) return found;
        const bool frame =
            code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (frame) {
            const std::string header = readBytes(in, 5);
            found.readable =
                header.size() == 5 && bigEndian(header, 1, 2) > 0 && bigEndian(header, 3, 2) > 0;
            return found;
        }
        if (code == 0xE1 && found.exif.empty()) {
            std::string segment = readBytes(in, size - 2);
            if (segment.size() != size - 2) return found;
            if (segment.starts_with(std::string_view("Exif\0\0", 6)))
                found.exif = std::move(segment);
            continue;
        }
        if (std::fseek(in, long(size - 2), SEEK_CUR) != 0) return found;
    }
}

// Chunks to the end, skipped over: an eXIf chunk may follow the image data.
Headers pngHeaders(FILE* in) {
    Headers found;
    if (readBytes(in, 8) != "\x89PNG\r\n\x1A\n") return found;
    for (;;) {
        const std::string head = readBytes(in, 8);
        if (head.size() < 8) return found;
        const std::uint32_t size = bigEndian(head, 0, 4);
        const std::string_view type = std::string_view(head).substr(4, 4);
        if (type == "IHDR") {
            const std::string header = readBytes(in, 8);
            found.readable =
                header.size() == 8 && bigEndian(header, 0, 4) > 0 && bigEndian(header, 4, 4) > 0;
            if (!found.readable || std::fseek(in, long(size) - 8 + 4, SEEK_CUR) != 0) return found;
            continue;
        }
        if (type == "eXIf" && found.exif.empty()) {
            found.exif = readBytes(in, size);
            if (found.exif.size() != size || std::fseek(in, 4, SEEK_CUR) != 0) return found;
            continue;
        }
        if (type == "IEND" || std::fseek(in, long(size) + 4, SEEK_CUR) != 0) return found;
    }
}

Headers webpHeaders(FILE* in) {
    Headers found;
    const std::string riff = readBytes(in, 12);
    if (riff.size() < 12 || !riff.starts_with("RIFF") || riff.substr(8, 4) != "WEBP") return found;
    for (;;) {
        const std::string head = readBytes(in, 8);
        if (head.size() < 8) return found;
        const std::string_view type = std::string_view(head).substr(0, 4);
        const std::uint32_t size =
            std::uint32_t(std::uint8_t(head[4])) | std::uint32_t(std::uint8_t(head[5])) << 8 |
            std::uint32_t(std::uint8_t(head[6])) << 16 | std::uint32_t(std::uint8_t(head[7])) << 24;
        const long padded = long(size) + long(size & 1);
        if (type == "VP8 " || type == "VP8L" || type == "VP8X" || type == "ANIM")
            found.readable = size > 0;
        if (type == "EXIF" && found.exif.empty()) {
            found.exif = readBytes(in, size);
            if (found.exif.size() != size || std::fseek(in, padded - long(size), SEEK_CUR) != 0)
                return found;
            continue;
        }
        if (std::fseek(in, padded, SEEK_CUR) != 0) return found;
    }
}

// The primary image's handle through libheif, which reads the boxes that
// describe the file and leaves the coded image where it is.
Headers heifHeaders(const std::filesystem::path& file, std::string& error) {
    Headers found;
    const detail::HeifLibrary* lib = detail::heifLibrary();
    if (!lib) {
        error = detail::missingLibrary("libheif");
        return found;
    }
    const std::unique_ptr<heif_context, void (*)(heif_context*)> context(lib->heif_context_alloc(),
                                                                         lib->heif_context_free);
    if (!context || lib->heif_context_read_from_file(context.get(), file.c_str(), nullptr).code !=
                        heif_error_Ok)
        return found;
    heif_image_handle* primary = nullptr;
    if (lib->heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok)
        return found;
    const std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle(
        primary, lib->heif_image_handle_release);
    found.readable = lib->heif_image_handle_get_width(primary) > 0 &&
                     lib->heif_image_handle_get_height(primary) > 0;
    const int blocks = lib->heif_image_handle_get_number_of_metadata_blocks(primary, "Exif");
    if (blocks <= 0) return found;
    std::vector<heif_item_id> ids(std::size_t(blocks), 0);
    lib->heif_image_handle_get_list_of_metadata_block_IDs(primary, "Exif", ids.data(), blocks);
    std::string exif(lib->heif_image_handle_get_metadata_size(primary, ids.front()), '\0');
    if (exif.size() < 4 ||
        lib->heif_image_handle_get_metadata(primary, ids.front(), exif.data()).code !=
            heif_error_Ok)
        return found;
    // The block opens with the offset of its TIFF header after these four bytes.
    const std::uint32_t offset = bigEndian(exif, 0, 4);
    if (offset <= exif.size() - 4) found.exif = exif.substr(4 + offset);
    return found;
}

std::optional<Moment> modified(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return std::nullopt;
    return Moment{std::int64_t(status.st_mtim.tv_sec), std::int32_t(status.st_mtim.tv_nsec)};
}

} // namespace

std::optional<ExifTime> exifTime(std::string_view exif) {
    const std::optional<Tiff> opened = Tiff::open(exif);
    if (!opened) return std::nullopt;
    const Tiff& tiff = *opened;
    std::size_t exifDirectory = 0;
    tiff.entries(tiff.firstDirectory(), [&](std::uint16_t tag, std::size_t entry) {
        if (tag != kExifPointer || tiff.read(entry + 2, 2) != kLongType) return true;
        exifDirectory = tiff.read(entry + 8, 4);
        return false;
    });
    if (exifDirectory == 0) return std::nullopt;
    ExifTime time;
    tiff.entries(exifDirectory, [&](std::uint16_t tag, std::size_t entry) {
        if (tag == kDateTimeOriginal) time.original = tiff.text(entry);
        if (tag == kOffsetTimeOriginal) time.offset = tiff.text(entry);
        if (tag == kSubSecTimeOriginal) time.subSec = tiff.text(entry);
        return true;
    });
    if (time.original.empty()) return std::nullopt;
    return time;
}

std::optional<Moment> momentOf(const ExifTime& time) {
    const std::string_view t = time.original;
    if (t.size() < 19 || t[4] != ':' || t[7] != ':' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
        return std::nullopt;
    bool ok = true;
    std::tm fields{};
    fields.tm_year = digits(t, 0, 4, ok) - 1900;
    fields.tm_mon = digits(t, 5, 2, ok) - 1;
    fields.tm_mday = digits(t, 8, 2, ok);
    fields.tm_hour = digits(t, 11, 2, ok);
    fields.tm_min = digits(t, 14, 2, ok);
    fields.tm_sec = digits(t, 17, 2, ok);
    // A camera with no clock set writes zeros.
    if (!ok || fields.tm_mon < 0 || fields.tm_mon > 11 || fields.tm_mday < 1) return std::nullopt;

    Moment moment;
    const std::string_view offset = time.offset;
    bool zoned = offset.size() >= 6 && (offset[0] == '+' || offset[0] == '-') && offset[3] == ':';
    int offsetSeconds = 0;
    if (zoned) {
        bool offsetOk = true;
        offsetSeconds = (digits(offset, 1, 2, offsetOk) * 60 + digits(offset, 4, 2, offsetOk)) * 60;
        if (offset[0] == '-') offsetSeconds = -offsetSeconds;
        zoned = offsetOk;
    }
    if (zoned) {
        moment.seconds = std::int64_t(::timegm(&fields)) - offsetSeconds;
    } else {
        fields.tm_isdst = -1;
        moment.seconds = std::int64_t(std::mktime(&fields));
    }
    std::int32_t scale = 100'000'000;
    for (char c : time.subSec) {
        if (c < '0' || c > '9') break;
        moment.nanoseconds += (c - '0') * scale;
        scale /= 10;
        if (scale == 0) break;
    }
    return moment;
}

PhotoTime readPhotoTime(const std::filesystem::path& file) {
    PhotoTime read;
    const std::optional<Moment> fileTime = modified(file);
    if (!fileTime) {
        read.error = detail::kNotAPicture;
        return read;
    }
    read.moment = *fileTime;
    Headers headers;
    const PictureFormat format = formatOf(file);
    if (format == PictureFormat::heif) {
        if (openFile(file)) headers = heifHeaders(file, read.error);
    } else if (File in = openFile(file); in) {
        switch (format) {
        case PictureFormat::jpeg:
            headers = jpegHeaders(in.get());
            break;
        case PictureFormat::png:
            headers = pngHeaders(in.get());
            break;
        case PictureFormat::webp:
            headers = webpHeaders(in.get());
            break;
        case PictureFormat::bmp:
        case PictureFormat::gif:
            headers.readable = true;
            break;
        default:
            break;
        }
    }
    read.readable = headers.readable;
    if (!read.readable) {
        if (read.error.empty())
            read.error = format == PictureFormat::unknown ? detail::kNotAPicture : detail::kBroken;
        return read;
    }
    if (const std::optional<ExifTime> time = exifTime(headers.exif))
        if (const std::optional<Moment> moment = momentOf(*time)) {
            read.moment = *moment;
            read.fromMetadata = true;
        }
    return read;
}

} // namespace photos
