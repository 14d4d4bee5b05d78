#pragma once
// When a photo was taken, read from its headers alone, never by decoding it:
// EXIF DateTimeOriginal from JPEG, PNG, WebP and the HEIF family (through
// libheif), the file's modification time for a picture without one. Whether
// it can be shown is told from the same headers, but for a PNG, which is
// decoded as the preview decodes it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace photos {

// The three EXIF texts that say when the photo was taken, as stored.
struct ExifTime {
    std::string original; // DateTimeOriginal, "YYYY:MM:DD HH:MM:SS"
    std::string offset;   // OffsetTimeOriginal, "+09:00", or empty
    std::string subSec;   // SubSecTimeOriginal, digits, or empty
};

// From an EXIF block (a TIFF header and its directories, optionally after
// "Exif\0\0"); nothing when it holds no DateTimeOriginal.
std::optional<ExifTime> exifTime(std::string_view exif);

// A moment on one timeline: seconds since the epoch in UTC, and the part of a
// second in nanoseconds.
struct Moment {
    std::int64_t seconds = 0;
    std::int32_t nanoseconds = 0;
    auto operator<=>(const Moment&) const = default;
};

// The moment of an EXIF time: in UTC when it has an offset, taken as local
// time (the process's time zone) when not; nothing for a malformed date.
std::optional<Moment> momentOf(const ExifTime& time);

struct PhotoTime {
    bool readable = false;     // headers of a picture that can be opened; a PNG's, decoded
    bool fromMetadata = false; // the moment is the photo's own; else the file's time
    Moment moment;
    std::string error; // Japanese, when not readable
};

// Reads the file's headers only: the EXIF time, or its modification time.
PhotoTime readPhotoTime(const std::filesystem::path& file);

} // namespace photos
