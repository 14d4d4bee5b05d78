/*
 * Finds when a photo was taken, and whether its headers describe a picture, without decoding
 * pixels except for a PNG. readPhotoTime starts from the file's modification time and sniffs the
 * format from the first 32 bytes. It then hands the file to one header reader per format, each
 * filling a Headers value with a readable flag and any raw EXIF block. exifTime walks that block's
 * TIFF directories to the Exif sub-directory and collects the three time texts. momentOf turns
 * them into a Moment, which replaces the file time only when every step succeeds.
 */
#include "photos/PhotoTime.h"

#include "formats/Jpeg.h"
#include "formats/Png.h"
#include "formats/Riff.h"
#include "formats/Tiff.h"
#include "photos/CodecLibraries.h"
#include "photos/Decoders.h"
#include "photos/Photo.h"
#include "photos/PictureFormat.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace photos {
namespace {

// Tags looked up in the TIFF directories: the pointer from the first directory to the Exif
// sub-directory, then the three time texts inside it. kLongType is the field type LONG that the
// pointer must carry.
constexpr std::uint16_t kExifPointer = 0x8769;
constexpr std::uint16_t kDateTimeOriginal = 0x9003;
constexpr std::uint16_t kOffsetTimeOriginal = 0x9011;
constexpr std::uint16_t kSubSecTimeOriginal = 0x9291;
constexpr std::uint16_t kLongType = 4;
const QSize kPngCheckBox(64, 64);

// Parses count decimal digits starting at at. A non-digit, or running past the end, clears ok and
// returns 0. ok is only ever cleared, so one flag shared by several calls tells whether all of
// them succeeded. Example: "0930" at 0 with count 2 gives 9.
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

struct Headers {
    bool readable = false;
    std::string exif;
};

// The markers up to the frame header: the Exif segment and the frame's size.
Headers jpegHeaders(const formats::Bytes& file) {
    Headers found;
    // FF, the marker, the length, the precision, then the height and width.
    const std::optional<std::string> frame = formats::jpeg::frameHeader(file);
    // Readable only when a frame header exists and both the two bytes at 5 and the two bytes at 7
    // are non-zero. EXIF is looked for only then.
    found.readable =
        frame && formats::bigEndian(*frame, 5, 2) > 0 && formats::bigEndian(*frame, 7, 2) > 0;
    if (found.readable) found.exif = formats::jpeg::exif(file).value_or("");
    return found;
}

// The header, and an eXIf chunk wherever it is: it may follow the image data.
Headers pngHeaders(const formats::Bytes& file) {
    Headers found;
    found.readable = formats::png::header(file).has_value();
    if (found.readable)
        found.exif =
            formats::png::exif(file, formats::png::ExifPlace::anywhere, formats::kMaxExifBytes)
                .value_or("");
    return found;
}

Headers webpHeaders(const formats::Bytes& file) {
    Headers found;
    // Walks every chunk, since the callback always returns true. The picture counts as readable
    // once any VP8, VP8L, VP8X or ANIM chunk has a non-zero length. Only the first EXIF chunk is
    // kept, cut to kMaxExifBytes.
    formats::riff::webpChunks(file, [&](const formats::riff::Chunk& chunk) {
        const std::string_view type = chunk.fourcc;
        if (type == "VP8 " || type == "VP8L" || type == "VP8X" || type == "ANIM")
            found.readable = found.readable || chunk.length > 0;
        if (type == "EXIF" && found.exif.empty())
            found.exif = file.take(chunk.data, std::min(chunk.length, formats::kMaxExifBytes),
                                   formats::kMaxExifBytes)
                             .value_or("");
        return true;
    });
    return found;
}

// The primary image's handle through libheif, which reads the boxes that
// describe the file and leaves the coded image where it is.
Headers heifHeaders(const std::filesystem::path& file, std::string& error) {
    Headers found;
    const detail::HeifLibrary* lib = detail::heifLibrary();
    // The error set here survives to readPhotoTime, which keeps it instead of the generic text.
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
    // Only the first Exif block is used when there are several.
    std::vector<heif_item_id> ids(std::size_t(blocks), 0);
    lib->heif_image_handle_get_list_of_metadata_block_IDs(primary, "Exif", ids.data(), blocks);
    const std::size_t size = lib->heif_image_handle_get_metadata_size(primary, ids.front());
    // Four bytes are needed for the leading offset; a block that is too small or too large leaves
    // exif empty.
    if (size < 4 || size > formats::kMaxExifBytes) return found;
    std::string exif(size, '\0');
    if (lib->heif_image_handle_get_metadata(primary, ids.front(), exif.data()).code !=
        heif_error_Ok)
        return found;
    // The block opens with the offset of its TIFF header after these four bytes.
    const std::uint32_t offset = formats::bigEndian(exif, 0, 4);
    // An offset past the block leaves exif empty. Example: a 100-byte block whose first four bytes
    // read 6 keeps the 90 bytes from index 10.
    if (offset <= exif.size() - 4) found.exif = exif.substr(4 + offset);
    return found;
}

std::optional<Moment> modified(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return std::nullopt;
    return Moment{std::int64_t(status.st_mtim.tv_sec), std::int32_t(status.st_mtim.tv_nsec)};
}

} // namespace

// The first pass stops at the first Exif pointer typed LONG and takes its four-byte value at entry
// + 8 as the sub-directory offset; 0 means absent. The second pass reads every entry, so a tag
// that appears twice keeps its last text.
std::optional<ExifTime> exifTime(std::string_view exif) {
    const std::optional<formats::Tiff> opened = formats::Tiff::open(exif);
    if (!opened) return std::nullopt;
    const formats::Tiff& tiff = *opened;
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
    // The separators are checked before any digit is read, so digits never runs past the end here.
    // Hour, minute and second are not range-checked; timegm and mktime normalise them.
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
    // An offset counts only as sign, two digits, colon, two digits. With a bad digit it is dropped
    // and the time is read as local. Example: "+09:00" gives (9 × 60 + 0) × 60 = 32400 seconds,
    // subtracted from the fields read as UTC.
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
        // -1 lets mktime decide whether daylight saving applies in the process's zone.
        fields.tm_isdst = -1;
        moment.seconds = std::int64_t(std::mktime(&fields));
    }
    // The first digit is worth 100,000,000 ns; reading stops at a non-digit or after nine digits.
    // Example: "25" gives 250,000,000 ns.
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
    // The modification time is the fallback moment; a file stat cannot see fails at once.
    read.moment = *fileTime;
    Headers headers;
    const std::unique_ptr<detail::Source> opened = detail::openPicture(file, nullptr);
    const PictureFormat format =
        opened ? formatOfBytes(opened->read(0, 32)) : PictureFormat::unknown;
    switch (format) {
    case PictureFormat::heif:
        headers = heifHeaders(file, read.error);
        break;
    case PictureFormat::jpeg:
        headers = jpegHeaders(*opened);
        break;
    case PictureFormat::png:
        headers = pngHeaders(*opened);
        break;
    case PictureFormat::webp:
        headers = webpHeaders(*opened);
        break;
    case PictureFormat::bmp:
    case PictureFormat::gif:
        // BMP and GIF count as readable from their signature alone and carry no EXIF time here.
        headers.readable = true;
        break;
    case PictureFormat::unknown:
        break;
    }
    read.readable = headers.readable;
    if (!read.readable) {
        // An error already set by heifHeaders is kept. Otherwise unknown bytes read as not a
        // picture, and a known format with bad headers as broken.
        if (read.error.empty())
            read.error = format == PictureFormat::unknown ? detail::kNotAPicture : detail::kBroken;
        return read;
    }
    // A PNG's headers say nothing of its image data, and Qt's reader shows
    // nothing of a PNG it cannot read whole: it is decoded as the preview and
    // the build decode it.
    if (format == PictureFormat::png) {
        // A failed check decode makes the file unreadable even when its headers were fine.
        const Picture shown = decodeForBox(file, kPngCheckBox);
        if (!shown.ok()) {
            read.readable = false;
            read.error = shown.error;
            return read;
        }
    }
    // The EXIF moment replaces the file time only when a DateTimeOriginal exists and parses.
    // Otherwise fromMetadata stays false.
    if (const std::optional<ExifTime> time = exifTime(headers.exif))
        if (const std::optional<Moment> moment = momentOf(*time)) {
            read.moment = *moment;
            read.fromMetadata = true;
        }
    return read;
}

} // namespace photos
