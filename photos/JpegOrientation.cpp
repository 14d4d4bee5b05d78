#include "photos/JpegOrientation.h"

#include "core/PictureTurn.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace photos {
namespace {

constexpr unsigned char kSos = 0xDA, kEoi = 0xD9, kApp0 = 0xE0, kApp1 = 0xE1;
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;
constexpr std::size_t kMaxSegment = 0xFFFF; // a segment's length field, itself included
constexpr std::string_view kExifPrefix{"Exif\0\0", 6};

const std::string kNotJpeg = "JPEG ファイルとして読み込めません。";
const std::string kCutShort = "JPEG のデータが壊れているか、途中で切れています。";

bool isStandalone(unsigned char marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

bool isFrame(unsigned char marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// A TIFF block's numbers in its own byte order, read and written in place.
class TiffBytes {
  public:
    TiffBytes(std::string& bytes, bool bigEndian) : bytes_(bytes), big_(bigEndian) {}
    bool has(std::size_t at, std::size_t count) const {
        return at <= bytes_.size() && count <= bytes_.size() - at;
    }
    std::uint32_t get(std::size_t at, int size) const {
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i)
            value = (value << 8) | std::uint8_t(bytes_[at + std::size_t(big_ ? i : size - 1 - i)]);
        return value;
    }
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
    TiffBytes out(tiff, true);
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
std::optional<std::string> turnedExif(std::string exif, int quarterTurns) {
    std::string tiff = exif.substr(kExifPrefix.size());
    if (tiff.size() < 8) return std::nullopt;
    const bool big = tiff.starts_with(std::string_view("MM\0*", 4));
    if (!big && !tiff.starts_with(std::string_view("II*\0", 4))) return std::nullopt;
    TiffBytes in(tiff, big);
    const std::size_t directory = in.get(4, 4);
    if (directory < 8 || !in.has(directory, 2)) return std::nullopt;
    const std::uint32_t count = in.get(directory, 2);
    if (!in.has(directory + 2, 12 * std::size_t(count) + 4)) return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = directory + 2 + 12 * std::size_t(i);
        if (in.get(entry, 2) != kOrientationTag) continue;
        // A tag readers cannot take counts as upright; it is written anew.
        int orientation = 1;
        if (in.get(entry + 2, 2) == kShortType && in.get(entry + 4, 4) == 1) {
            const std::uint32_t value = in.get(entry + 8, 2);
            if (value >= 1 && value <= 8) orientation = int(value);
        }
        in.put(entry + 2, 2, kShortType);
        in.put(entry + 4, 4, 1);
        in.put(entry + 8, 2, std::uint32_t(core::turnedOrientation(orientation, quarterTurns)));
        in.put(entry + 10, 2, 0);
        return std::string(kExifPrefix) + tiff;
    }
    // No orientation entry: the first directory is written again at the
    // block's end with one, so that no offset into the block moves; the old
    // one stays, unreferenced. Entries are kept in the order of their tags.
    if (tiff.size() % 2) tiff += '\0';
    const std::size_t moved = tiff.size();
    std::vector<std::array<char, 12>> entries(count);
    for (std::uint32_t i = 0; i < count; ++i)
        std::copy_n(tiff.data() + directory + 2 + 12 * std::size_t(i), 12, entries[i].data());
    const std::uint32_t next = in.get(directory + 2 + 12 * std::size_t(count), 4);
    in.append(2, count + 1);
    bool written = false;
    auto writeOrientation = [&] {
        in.append(2, kOrientationTag);
        in.append(2, kShortType);
        in.append(4, 1);
        in.append(2, std::uint32_t(core::turnedOrientation(1, quarterTurns)));
        in.append(2, 0);
        written = true;
    };
    for (const auto& entry : entries) {
        const std::uint32_t tag =
            big ? (std::uint32_t(std::uint8_t(entry[0])) << 8) | std::uint8_t(entry[1])
                : (std::uint32_t(std::uint8_t(entry[1])) << 8) | std::uint8_t(entry[0]);
        if (!written && tag > kOrientationTag) writeOrientation();
        tiff.append(entry.data(), entry.size());
    }
    if (!written) writeOrientation();
    in.append(4, next);
    in.put(4, 4, std::uint32_t(moved));
    if (kExifPrefix.size() + tiff.size() + 2 > kMaxSegment) return std::nullopt;
    return std::string(kExifPrefix) + tiff;
}

std::string segment(unsigned char marker, const std::string& data) {
    const std::size_t length = data.size() + 2;
    std::string bytes{char(0xFF), char(marker), char(length >> 8), char(length & 0xFF)};
    return bytes + data;
}

} // namespace

OrientedJpeg orientJpeg(const ReadAt& read, std::int64_t size, int quarterTurns) {
    OrientedJpeg out;
    if (read(0, 2) != "\xFF\xD8") {
        out.error = kNotJpeg;
        return out;
    }
    const int turns = core::normalTurns(quarterTurns);
    std::string head = "\xFF\xD8";
    std::optional<std::size_t> insertAt; // where a new EXIF block goes: after SOI and APP0s
    bool exifDone = false, frame = false;
    std::int64_t at = 2;
    for (;;) {
        std::string marker = read(at, 2);
        if (marker.size() < 2 || std::uint8_t(marker[0]) != 0xFF) {
            out.error = kCutShort;
            return out;
        }
        // Fill bytes before a marker.
        while (std::uint8_t(marker[1]) == 0xFF) {
            ++at;
            marker = read(at, 2);
            if (marker.size() < 2) {
                out.error = kCutShort;
                return out;
            }
        }
        const auto code = std::uint8_t(marker[1]);
        if (code == kSos) break;
        if (code == kEoi || code == 0xD8) {
            out.error = kCutShort;
            return out;
        }
        if (isStandalone(code)) {
            head += marker;
            at += 2;
            continue;
        }
        const std::string lengthBytes = read(at + 2, 2);
        if (lengthBytes.size() < 2) {
            out.error = kCutShort;
            return out;
        }
        const std::size_t length =
            (std::size_t(std::uint8_t(lengthBytes[0])) << 8) | std::uint8_t(lengthBytes[1]);
        if (length < 2 || at + 2 + std::int64_t(length) > size) {
            out.error = kCutShort;
            return out;
        }
        std::string data = read(at + 4, std::int64_t(length) - 2);
        if (data.size() != length - 2) {
            out.error = kCutShort;
            return out;
        }
        frame = frame || isFrame(code);
        if (code != kApp0 && !insertAt) insertAt = head.size();
        if (code == kApp1 && !exifDone && data.starts_with(kExifPrefix)) {
            exifDone = true;
            // An EXIF block no reader can take shows the picture upright: a
            // block of the orientation alone takes its place, as it does
            // where the block has no room left for the entry.
            head += segment(
                kApp1,
                turnedExif(data, turns).value_or(minimalExif(core::turnedOrientation(1, turns))));
        } else {
            head += marker;
            head += lengthBytes;
            head += data;
        }
        at += 2 + std::int64_t(length);
    }
    if (!frame) {
        out.error = kNotJpeg;
        return out;
    }
    if (!exifDone)
        head.insert(insertAt.value_or(head.size()),
                    segment(kApp1, minimalExif(core::turnedOrientation(1, turns))));
    out.head = std::move(head);
    out.scanAt = at;
    return out;
}

} // namespace photos
