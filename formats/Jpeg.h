#pragma once
// JPEG markers from the start of the image up to its first scan: each
// segment's length checked against the file before it is stepped over or read.
#include "formats/Bytes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace formats::jpeg {

// Far more segments than any camera writes before its scan.
inline constexpr int kMaxSegments = 4096;

bool hasStart(std::string_view head); // FF D8 FF: a JPEG's first marker and the next

struct Segment {
    std::uint8_t marker = 0;
    std::uint64_t at = 0;     // its FF
    std::uint64_t data = 0;   // after its length field
    std::uint32_t length = 0; // of the data
};

// TEM, the restart markers and SOI: a marker alone, with no length.
bool standsAlone(std::uint8_t marker);

// Where a walk of the markers stopped: the scan's or the end of image's
// marker, or that of the segment visit refused.
struct Stop {
    std::uint8_t marker = 0;
    std::uint64_t at = 0; // its FF
};

// Each segment from the start of image to the first scan or the end of image,
// in order, until visit returns false; a marker that stands alone comes with
// no data (its data at the byte after it). Fill bytes are stepped over.
// Nothing when the markers break off before a scan, the end or a false from
// visit: a segment running past the file, bytes that are no marker, or more
// segments than kMaxSegments.
std::optional<Stop> segments(const Bytes& file, const std::function<bool(const Segment&)>& visit);

// SOF0 to SOF15 but DHT, JPG and DAC, which share their range.
bool isFrame(std::uint8_t marker);

// The first frame header as it stands in the file: FF, the SOFn marker, the
// length, precision, height, width and components and what follows; nothing
// when no frame comes before the scan or it is too short to say that much.
std::optional<std::string> frameHeader(const Bytes& file);

// The data of the first APP1 segment that starts "Exif\0\0", that prefix kept.
std::optional<std::string> exif(const Bytes& file);

} // namespace formats::jpeg
