/*
 * Walks a JPEG's marker segments from the start of the image until the start of the scan or the
 * end of the image, passing each segment to a visitor that returns false to stop. frameHeader()
 * and exif() are two such visitors that capture bytes and stop early. Every length is checked
 * against the file's size before the walk steps on, and at most kMaxSegments markers, fill bytes
 * included, are read.
 */
#include "formats/Jpeg.h"

namespace formats::jpeg {
namespace {

constexpr std::uint8_t kApp1 = 0xE1;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint64_t kFrameFields = 6; // precision, height, width, components

} // namespace

bool standsAlone(std::uint8_t marker) {
    // These markers carry no length field, so the walk steps over their two bytes alone.
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

bool hasStart(std::string_view head) {
    return head.starts_with("\xFF\xD8\xFF");
}

bool isFrame(std::uint8_t marker) {
    // 0xC4, 0xC8 and 0xCC lie in the frame range but are not frames.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<Stop> segments(const Bytes& file, const std::function<bool(const Segment&)>& visit) {
    if (file.take(0, 2, 2) != "\xFF\xD8") return std::nullopt;
    std::uint64_t at = 2;
    for (int count = 0; count < kMaxSegments; ++count) {
        const std::optional<std::string> mark = file.take(at, 2, 2);
        if (!mark || std::uint8_t((*mark)[0]) != 0xFF) return std::nullopt;
        const auto marker = std::uint8_t((*mark)[1]);
        if (marker == 0xFF) { // a fill byte before the marker
            // Moves one byte, so the next pair begins at the fill byte; each fill byte uses up one
            // of kMaxSegments.
            ++at;
            continue;
        }
        if (marker == kEndOfImage || marker == kStartOfScan) return Stop{marker, at};
        if (standsAlone(marker)) {
            if (!visit(Segment{marker, at, at + 2, 0})) return Stop{marker, at};
            at += 2;
            continue;
        }
        const std::optional<std::string> size = file.take(at + 2, 2, 2);
        if (!size) return std::nullopt;
        const std::uint32_t length = bigEndian(*size, 0, 2);
        // The length counts its own two bytes. A marker at 20 with a length of 16 gives data at
        // 24, 14 bytes long, and the next marker at 38.
        if (length < 2 || at + 2 + length > file.size()) return std::nullopt;
        if (!visit(Segment{marker, at, at + 4, length - 2})) return Stop{marker, at};
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<std::string> frameHeader(const Bytes& file) {
    std::optional<std::string> found;
    segments(file, [&](const Segment& segment) {
        if (!isFrame(segment.marker)) return true;
        // The first frame ends the walk either way; one shorter than its fixed fields yields
        // nothing.
        if (segment.length >= kFrameFields)
            found = file.take(segment.at, 4 + std::uint64_t(segment.length), 4 + 0xFFFF);
        return false;
    });
    return found;
}

std::optional<std::string> exif(const Bytes& file) {
    std::optional<std::string> found;
    segments(file, [&](const Segment& segment) {
        // An APP1 segment after the first frame is never looked at.
        if (isFrame(segment.marker)) return false;
        if (segment.marker != kApp1) return true;
        const std::optional<std::string> start = file.take(segment.data, 6, 6);
        if (!start || *start != std::string_view("Exif\0\0", 6)) return true;
        // The captured bytes begin with the six-byte Exif header, since the take starts at the
        // segment's data.
        found = file.take(segment.data, segment.length, 0xFFFF);
        return false;
    });
    return found;
}

} // namespace formats::jpeg
