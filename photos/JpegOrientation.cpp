#include "photos/JpegOrientation.h"

#include "core/PictureTurn.h"
#include "formats/Jpeg.h"
#include "formats/Tiff.h"

#include <optional>
#include <vector>

namespace photos {
namespace {

constexpr std::uint8_t kSoi = 0xD8, kSos = 0xDA, kApp0 = 0xE0, kApp1 = 0xE1;
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;
constexpr std::size_t kMaxSegment = 0xFFFF; // a segment's length field, itself included
constexpr std::string_view kExifPrefix{"Exif\0\0", 6};

const std::string kNotJpeg = "JPEG ファイルとして読み込めません。";
const std::string kCutShort = "JPEG のデータが壊れているか、途中で切れています。";

// A TIFF block's numbers written in place in its own byte order; they are
// read through formats::Tiff.
class TiffWriter {
  public:
    TiffWriter(std::string& bytes, bool bigEndian) : bytes_(bytes), big_(bigEndian) {}
    void put(std::size_t at, int size, std::uint32_t value) {
        for (int i = 0; i < size; ++i)
            bytes_[at + std::size_t(big_ ? size - 1 - i : i)] = char((value >> (8 * i)) & 0xFF);
    }
    void append(int size, std::uint32_t value) {
        bytes_.append(std::size_t(size), '\0');
        put(bytes_.size() - std::size_t(size), size, value);
    }

  private:
    std::string& bytes_;
    bool big_;
};

std::string minimalExif(int orientation) {
    std::string tiff("MM\0*\0\0\0\x08", 8);
    TiffWriter out(tiff, true);
    out.append(2, 1); // one entry
    out.append(2, kOrientationTag);
    out.append(2, kShortType);
    out.append(4, 1);
    out.append(2, std::uint32_t(orientation));
    out.append(2, 0);
    out.append(4, 0); // no next directory
    return std::string(kExifPrefix) + tiff;
}

// The EXIF block (after "Exif\0\0") with its orientation turned; nullopt when
// its first directory cannot be read, or has no room for an entry.
std::optional<std::string> turnedExif(std::string_view exif, int quarterTurns) {
    const std::optional<formats::Tiff> in = formats::Tiff::open(exif);
    if (!in) return std::nullopt;
    const std::size_t directory = in->firstDirectory();
    const std::optional<std::uint32_t> count =
        directory < 8 ? std::nullopt : in->wholeDirectory(directory);
    if (!count) return std::nullopt;
    std::optional<std::size_t> orientationAt;
    std::vector<std::size_t> entries;
    in->entries(directory, [&](std::uint16_t tag, std::size_t entry) {
        if (tag == kOrientationTag) {
            orientationAt = entry;
            return false;
        }
        entries.push_back(entry);
        return true;
    });
    std::string tiff(exif.substr(kExifPrefix.size()));
    TiffWriter out(tiff, in->bigEndian());
    if (orientationAt) {
        const std::size_t entry = *orientationAt;
        // A tag readers cannot take counts as upright; it is written anew.
        int orientation = 1;
        if (in->read(entry + 2, 2) == kShortType && in->read(entry + 4, 4) == 1) {
            const std::uint32_t value = in->read(entry + 8, 2);
            if (value >= 1 && value <= 8) orientation = int(value);
        }
        out.put(entry + 2, 2, kShortType);
        out.put(entry + 4, 4, 1);
        out.put(entry + 8, 2, std::uint32_t(core::turnedOrientation(orientation, quarterTurns)));
        out.put(entry + 10, 2, 0);
        return std::string(kExifPrefix) + tiff;
    }
    // No orientation entry: the first directory is written again at the
    // block's end with one, so that no offset into the block moves; the old
    // one stays, unreferenced. Entries are kept in the order of their tags.
    if (tiff.size() % 2) tiff += '\0';
    const std::size_t moved = tiff.size();
    out.append(2, *count + 1);
    bool written = false;
    auto writeOrientation = [&] {
        out.append(2, kOrientationTag);
        out.append(2, kShortType);
        out.append(4, 1);
        out.append(2, std::uint32_t(core::turnedOrientation(1, quarterTurns)));
        out.append(2, 0);
        written = true;
    };
    for (const std::size_t entry : entries) {
        if (!written && in->read(entry, 2) > kOrientationTag) writeOrientation();
        tiff.append(exif.substr(kExifPrefix.size() + entry, 12));
    }
    if (!written) writeOrientation();
    out.append(4, std::uint32_t(in->nextDirectory(directory, *count)));
    out.put(4, 4, std::uint32_t(moved));
    if (kExifPrefix.size() + tiff.size() + 2 > kMaxSegment) return std::nullopt;
    return std::string(kExifPrefix) + tiff;
}

std::string segment(std::uint8_t marker, const std::string& data) {
    const std::size_t length = data.size() + 2;
    std::string bytes{char(0xFF), char(marker), char(length >> 8), char(length & 0xFF)};
    return bytes + data;
}

} // namespace

OrientedJpeg orientJpeg(const formats::Bytes& file, int quarterTurns) {
    OrientedJpeg out;
    if (file.take(0, 2, 2) != "\xFF\xD8") {
        out.error = kNotJpeg;
        return out;
    }
    const int turns = core::normalTurns(quarterTurns);
    std::string head = "\xFF\xD8";
    std::optional<std::size_t> insertAt; // where a new EXIF block goes: after SOI and APP0s
    bool exifDone = false, frame = false;
    const std::optional<formats::jpeg::Stop> stop =
        formats::jpeg::segments(file, [&](const formats::jpeg::Segment& found) {
            const std::uint8_t marker = found.marker;
            if (marker == kSoi) return false; // a second start of image before the scan
            if (formats::jpeg::standsAlone(marker)) {
                head += {char(0xFF), char(marker)};
                return true;
            }
            const std::optional<std::string> data =
                file.take(found.data, found.length, kMaxSegment);
            if (!data) return false;
            frame = frame || formats::jpeg::isFrame(marker);
            if (marker != kApp0 && !insertAt) insertAt = head.size();
            if (marker == kApp1 && !exifDone && data->starts_with(kExifPrefix)) {
                exifDone = true;
                // An EXIF block no reader can take shows the picture upright: a
                // block of the orientation alone takes its place, as it does
                // where the block has no room left for the entry.
                head +=
                    segment(kApp1, turnedExif(*data, turns)
                                       .value_or(minimalExif(core::turnedOrientation(1, turns))));
            } else {
                head += segment(marker, *data);
            }
            return true;
        });
    // Refused by the walk above, or stopped short of the scan.
    if (!stop || stop->marker != kSos) {
        out.error = kCutShort;
        return out;
    }
    if (!frame) {
        out.error = kNotJpeg;
        return out;
    }
    if (!exifDone)
        head.insert(insertAt.value_or(head.size()),
                    segment(kApp1, minimalExif(core::turnedOrientation(1, turns))));
    out.head = std::move(head);
    out.scanAt = std::int64_t(stop->at);
    return out;
}

} // namespace photos
