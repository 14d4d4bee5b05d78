// The container readers: each finds what a whole file holds, and a header
// that is cut short or claims more than the file holds gives nothing, after
// reads no larger than the format's own small fields.
#include "formats/Jpeg.h"
#include "formats/Png.h"
#include "formats/Riff.h"
#include "formats/Tiff.h"
#include "tests/support/PngChunks.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace formats::test {
namespace {

using namespace std::string_literals;

// A file in memory that counts what it is asked for.
class Counted final : public Bytes {
  public:
    // Serves a string as Bytes and keeps in largest the biggest count any read asked for. The
    // tests bound that figure to show no reader fetches a whole claimed length at once.
    explicit Counted(std::string bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::string readAt(std::uint64_t offset, std::size_t count) const override {
        largest = std::max(largest, count);
        // A read reaching past the end fails the test; one starting past it yields an empty
        // string.
        EXPECT_LE(offset + count, bytes_.size()) << "asked for bytes past the end";
        return offset < bytes_.size() ? bytes_.substr(std::size_t(offset), count) : "";
    }
    // mutable, since readAt is const.
    mutable std::size_t largest = 0;

  private:
    std::string bytes_;
};

// Writes the low `bytes` bytes of value, most significant first: be(32, 2) is "\x00\x20". le below
// writes them least significant first.
std::string be(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char(value >> (8 * i));
    return out;
}

std::string le(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += char(value >> (8 * i));
    return out;
}

// 20 bytes: "Exif" and two NULs, a little-endian TIFF header pointing to a directory at 8, that
// directory with no entries, and a next offset of 0.
const std::string kExif = "Exif\0\0II*\0"s + le(8, 4) + le(0, 2) + le(0, 4);

// SOI, an APP1 with the Exif block, a frame of 48 x 32 with three
// components, the scan.
std::string jpeg() {
    // The frame body is 15 bytes: precision 8, height 32, width 48, three components and nine
    // bytes for them. Its length field, 17, counts itself too.
    const std::string frame = "\x08"s + be(32, 2) + be(48, 2) + "\x03" + std::string(9, '\x11');
    // After the frame comes a scan segment of length 8 (six zero bytes), two bytes of scan data
    // and the end marker.
    return "\xFF\xD8"s + "\xFF\xE1" + be(std::uint32_t(kExif.size() + 2), 2) + kExif + "\xFF\xC0" +
           be(std::uint32_t(frame.size() + 2), 2) + frame + "\xFF\xDA" + be(8, 2) +
           std::string(6, '\0') + "\x12\x34\xFF\xD9";
}

// The signature, an IHDR of 48 by 32 at eight bits, afterHeader, one IDAT, afterPixels, then IEND.
// The signature and IHDR together take 8 + 25 = 33 bytes.
std::string png(const std::string& afterHeader, const std::string& afterPixels = {}) {
    return testsupport::kPngSignature +
           testsupport::pngChunk("IHDR", be(48, 4) + be(32, 4) + "\x08\x02\0\0\0"s) + afterHeader +
           testsupport::pngChunk("IDAT", "pixels") + afterPixels +
           testsupport::pngChunk("IEND", "");
}

// A four-character code, a little-endian length of the body without padding, the body, and one NUL
// when that length is odd.
std::string riffChunk(const char* fourcc, const std::string& body) {
    return fourcc + le(std::uint32_t(body.size()), 4) + body + (body.size() % 2 ? "\0"s : ""s);
}

// The RIFF size counts "WEBP" and the chunks but not the first eight bytes.
std::string webp(const std::string& chunks) {
    return "RIFF" + le(std::uint32_t(chunks.size() + 4), 4) + "WEBP" + chunks;
}

// A header field at offset set to value, as a crafted file has it.
std::string claiming(std::string file, std::size_t offset, const std::string& value) {
    // file is taken by value, so the caller's string stays whole; the field is overwritten in
    // place, keeping the size.
    return file.replace(offset, value.size(), value);
}

TEST(Jpeg, TheFrameAndTheExifOfAWholeFileAndNothingOfABrokenOne) {
    const std::string whole = jpeg();
    // APP1 lies at 2, right after the start marker, with its length at 4; after kExif's 20 bytes
    // the frame marker lies at 26.
    const std::size_t app1 = 2, frame = whole.find("\xFF\xC0");
    {
        const Counted file(whole);
        const std::optional<std::string> header = jpeg::frameHeader(file);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->substr(0, 2), "\xFF\xC0");
        // Height at 5 and width at 7 of the returned header, counted from its marker.
        EXPECT_EQ(bigEndian(*header, 5, 2), 32u);
        EXPECT_EQ(bigEndian(*header, 7, 2), 48u);
        EXPECT_EQ(jpeg::exif(file), kExif);
    }
    const struct {
        const char* what;
        std::string bytes;
        bool frame, exif;
    } cases[] = {
        {"fill bytes before a marker", whole.substr(0, frame) + "\xFF\xFF" + whole.substr(frame),
         true, true},
        {"cut inside the frame", whole.substr(0, frame + 8), false, true},
        {"cut inside the Exif segment", whole.substr(0, app1 + 10), false, false},
        {"the Exif segment claims more than the file", claiming(whole, app1 + 2, "\xFF\xF0"), false,
         false},
        {"a length below its own two bytes", claiming(whole, app1 + 2, be(1, 2)), false, false},
        {"a stray byte where a marker belongs", whole.substr(0, 2) + "x" + whole.substr(2), false,
         false},
        {"the scan before any frame", "\xFF\xD8\xFF\xDA"s + whole.substr(4), false, false},
        {"the start alone", "\xFF\xD8", false, false},
        {"one byte", "\xFF", false, false},
        {"no JPEG", "GIF89a", false, false},
        // Segments of nothing, far past any camera's count, before the frame.
        {"more segments than any camera writes",
         "\xFF\xD8"s +
             [] {
                 std::string many;
                 // kMaxSegments + 1 comment markers, each with length 2 and so no body, take the
                 // walk past its limit before the frame.
                 for (int i = 0; i <= jpeg::kMaxSegments; ++i)
                     many += "\xFF\xFE"s + be(2, 2);
                 return many;
             }() +
             whole.substr(2),
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Counted file(c.bytes);
        EXPECT_EQ(jpeg::frameHeader(file).has_value(), c.frame);
        EXPECT_EQ(jpeg::exif(file).has_value(), c.exif);
        // The largest read stays at 32 bytes even where a field claims far more.
        EXPECT_LE(file.largest, 32u); // the frame header, the Exif block
    }
}

// What a writer of the head needs from the walk: every marker in order with
// where it lies, the lone ones too, and where the walk stopped.
TEST(Jpeg, TheWalkGivesEachMarkerWhereItLiesAndWhereItStopped) {
    const std::string whole = jpeg();
    const std::size_t frame = whole.find("\xFF\xC0"), scan = whole.find("\xFF\xDA");
    using Stopped = std::optional<std::pair<std::uint8_t, std::size_t>>;
    // Each seen entry is the marker in hex, where it lies, and its length without the length
    // field; APP1 reads "E1@2+20".
    const std::string app1 = "E1@2+" + std::to_string(kExif.size());
    // The frame's entry after it moved by `by` bytes; its length stays 15.
    auto shifted = [](std::size_t at, std::size_t by) {
        return "C0@" + std::to_string(at + by) + "+15";
    };
    // With a restart marker and fill bytes put in at 26, the walk gives "D0@26+0", skips the fill,
    // then gives "C0@30+15", and the scan is found four bytes later too.
    const struct {
        const char* what;
        std::string bytes;
        std::uint8_t refuse; // the marker visit says false to; 0 for none
        std::vector<std::string> seen;
        Stopped stop;
    } cases[] = {
        {"a whole file", whole, 0, {app1, shifted(frame, 0)}, Stopped{{0xDA, scan}}},
        {"fill bytes and a restart marker before the frame",
         whole.substr(0, frame) + "\xFF\xD0\xFF\xFF" + whole.substr(frame),
         0,
         {app1, "D0@" + std::to_string(frame) + "+0", shifted(frame, 4)},
         Stopped{{0xDA, scan + 4}}},
        {"the end of image before any scan",
         whole.substr(0, frame) + "\xFF\xD9",
         0,
         {app1},
         Stopped{{0xD9, frame}}},
        {"visit refuses the frame", whole, 0xC0, {app1, shifted(frame, 0)}, Stopped{{0xC0, frame}}},
        {"cut before the scan", whole.substr(0, scan), 0, {app1, shifted(frame, 0)}, std::nullopt},
        {"a length past the end", claiming(whole, frame + 2, "\xFF\xF0"), 0, {app1}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Counted file(c.bytes);
        std::vector<std::string> seen;
        // The walk calls visit for each marker and stops at a scan, at the end of image, or at a
        // marker visit refused, returning that marker and where it lies. It returns nullopt when
        // the file ends, or a length runs past it, before any of these.
        const std::optional<jpeg::Stop> stop = jpeg::segments(file, [&](const jpeg::Segment& s) {
            const char hex[] = "0123456789ABCDEF";
            seen.push_back(std::string{hex[s.marker >> 4], hex[s.marker & 15]} + "@" +
                           std::to_string(s.at) + "+" + std::to_string(s.length));
            // data follows the two marker bytes for a marker that stands alone, such as a restart,
            // and follows the length field as well for the others.
            EXPECT_EQ(s.data, s.at + (jpeg::standsAlone(s.marker) ? 2 : 4));
            return s.marker != c.refuse;
        });
        EXPECT_EQ(seen, c.seen);
        ASSERT_EQ(stop.has_value(), c.stop.has_value());
        if (stop) {
            EXPECT_EQ(stop->marker, c.stop->first);
            EXPECT_EQ(stop->at, c.stop->second);
        }
        EXPECT_LE(file.largest, 2u); // markers and lengths alone
    }
}

TEST(Png, TheHeaderAndTheExifOfAWholeFileAndNothingOfABrokenOne) {
    using png::ExifPlace;
    // early puts eXIf between IHDR and IDAT, late after IDAT.
    const std::string early = png(testsupport::pngChunk("eXIf", kExif));
    const std::string late = png("", testsupport::pngChunk("eXIf", kExif));
    // 33, where eXIf's length field lies, after the signature and the 25-byte IHDR chunk.
    const std::size_t exifLength = early.find("eXIf") - 4;
    // Offset 8 is IHDR's length and 16 its width; a width of 0 loses the header but not the Exif.
    // Cutting at find("IDAT") - 5, at 64, drops the last byte of eXIf's CRC.
    const struct {
        const char* what;
        std::string bytes;
        bool header;
        std::optional<std::string> before, anywhere;
    } cases[] = {
        {"eXIf before the pixels", early, true, kExif, kExif},
        {"eXIf after the pixels", late, true, std::nullopt, kExif},
        {"eXIf claiming 4 GB", claiming(early, exifLength, be(0xFFFFFF00u, 4)), true, std::nullopt,
         std::nullopt},
        {"eXIf claiming past the format's limit", claiming(early, exifLength, be(0x80000000u, 4)),
         true, std::nullopt, std::nullopt},
        {"eXIf longer than the file by its CRC", early.substr(0, early.find("IDAT") - 5), true,
         std::nullopt, std::nullopt},
        {"a header claiming 4 GB", claiming(early, 8, be(0xFFFFFFF0u, 4)), false, std::nullopt,
         std::nullopt},
        {"a header cut short", early.substr(0, 20), false, std::nullopt, std::nullopt},
        {"no header first", testsupport::kPngSignature + early.substr(8 + 25), false, std::nullopt,
         std::nullopt},
        {"a picture of no pixels", claiming(early, 16, be(0, 4)), false, kExif, kExif},
        {"the signature alone", testsupport::kPngSignature, false, std::nullopt, std::nullopt},
    };
    // beforePixels finds an eXIf only ahead of IDAT; anywhere finds one after it too. A length at
    // or past 0x80000000 exceeds PNG's limit on chunk lengths.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Counted file(c.bytes);
        EXPECT_EQ(png::header(file).has_value(), c.header);
        EXPECT_EQ(png::exif(file, ExifPlace::beforePixels, kMaxExifBytes), c.before);
        EXPECT_EQ(png::exif(file, ExifPlace::anywhere, kMaxExifBytes), c.anywhere);
        EXPECT_LE(file.largest, kExif.size());
    }
    // A block longer than the cap: only the cap's worth is read.
    const Counted file(early);
    // With a cap of 6, only the first six bytes come back, and the largest read is 8 bytes, below
    // the block's 20.
    EXPECT_EQ(png::exif(file, ExifPlace::anywhere, 6), "Exif\0\0"s);
    EXPECT_EQ(file.largest, 8u);
}

TEST(Riff, TheChunksOfAWholeWebpAndNothingPastItsContainerOrItsFile) {
    // A five-byte body takes one byte of padding, so VP8L takes 14 bytes, EXIF starts at 26, and
    // its length field lies at 30.
    const std::string picture = riffChunk("VP8L", "\x2f\0\0\0\0"s); // an odd length, padded
    const std::string whole = webp(picture + riffChunk("EXIF", kExif));
    const std::size_t exifLength = whole.find("EXIF") + 4;
    // A container size of whole.size() - 12 = 42 ends the container at byte 50, four bytes before
    // the EXIF body ends at 54. The chunk then runs past its container although the file holds it.
    // A container claiming more than the file still gives the EXIF, which lies whole in the file.
    const struct {
        const char* what;
        std::string bytes;
        std::optional<std::string> exif;
    } cases[] = {
        {"whole", whole, kExif},
        {"EXIF claiming 4 GB", claiming(whole, exifLength, le(0xFFFFFF00u, 4)), std::nullopt},
        {"EXIF running past the container, within the file",
         claiming(whole, 4, le(std::uint32_t(whole.size() - 8 - 4), 4)), std::nullopt},
        {"a container claiming more than the file", claiming(whole, 4, le(0xFFFFFFF0u, 4)), kExif},
        {"cut inside the EXIF chunk", whole.substr(0, whole.size() - 3), std::nullopt},
        {"cut inside a chunk's header", whole.substr(0, exifLength + 2), std::nullopt},
        {"the container's header alone", whole.substr(0, 12), std::nullopt},
        {"a RIFF of no WebP", claiming(whole, 8, "WAVE"), std::nullopt},
        {"cut before its kind", whole.substr(0, 10), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Counted file(c.bytes);
        EXPECT_EQ(riff::webpChunk(file, "EXIF", kMaxExifBytes), c.exif);
        EXPECT_LE(file.largest, kExif.size());
    }
    std::vector<std::string> seen;
    // webpChunks calls the visit for each chunk in order with its unpadded length, so VP8L reports
    // 5.
    EXPECT_TRUE(riff::webpChunks(Counted(whole), [&](const riff::Chunk& chunk) {
        seen.push_back(chunk.fourcc + " " + std::to_string(chunk.length));
        return true;
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"VP8L 5", "EXIF " + std::to_string(kExif.size())}));
}

// A text of four bytes or fewer is kept in its entry; a longer one where the
// entry's offset says, and only when all of it lies within the block.
TEST(Tiff, TextsInTheEntryOrWhereItPointsWithinTheBlock) {
    // The header, then one directory holding one ASCII entry with the given count and four value
    // bytes, a next offset of 0, then after; the directory ends at 26.
    auto block = [](std::uint32_t count, const std::string& value, const std::string& after) {
        return "II*\0"s + le(8, 4) + le(1, 2) + le(0x9291, 2) + le(Tiff::kAsciiType, 2) +
               le(count, 4) + value + le(0, 4) + after;
    };
    const std::size_t afterDirectory = 8 + 2 + 12 + 4;
    const struct {
        const char* what;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"three digits and their NUL in the entry", block(4, "123\0"s, ""), "123"},
        {"two digits in the entry", block(3, "25\0\0"s, ""), "25"},
        {"a longer text after the directory",
         block(8, le(std::uint32_t(afterDirectory), 4), "2024:05\0"s), "2024:05"},
        {"a count past the block", block(0xFFFFFFF0u, le(std::uint32_t(afterDirectory), 4), "x"),
         ""},
        {"an offset past the block", block(8, le(0xFFFFFF00u, 4), "2024:05\0"s), ""},
    };
    // A count of 4 keeps "123\0" in the value bytes and gives "123", the NUL dropped. A count of 8
    // uses the value bytes as an offset, 26, where the eight bytes after the directory lie. A
    // count or offset past the block gives an empty text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Tiff> tiff = Tiff::open(c.bytes);
        ASSERT_TRUE(tiff);
        std::string text = "none";
        // entries passes each entry's tag and where it lies; returning false stops after the
        // first.
        tiff->entries(tiff->firstDirectory(), [&](std::uint16_t, std::size_t entry) {
            text = tiff->text(entry);
            return false;
        });
        EXPECT_EQ(text, c.text);
    }
}

// A directory is whole when its entries and the offset of the next lie within
// the block; its entries come with where they lie, for patching in place.
TEST(Tiff, AWholeDirectoryAndWhereEachEntryLies) {
    // A count, then `entries` entries of 12 bytes: a tag from 0x0100 up, type 3, count 1, and i in
    // the value field.
    auto directory = [](std::uint32_t count, std::uint32_t entries) {
        std::string out = le(count, 2);
        for (std::uint32_t i = 0; i < entries; ++i)
            out += le(0x0100 + i, 2) + le(3, 2) + le(1, 4) + le(i, 4);
        return out;
    };
    // Two entries make a 26-byte directory. With the 8-byte header and a 4-byte next offset the
    // block is 38 bytes, and the entries lie at 10 and 22.
    const std::string two = directory(2, 2);
    const struct {
        const char* what;
        std::string bytes;
        std::optional<std::uint32_t> count;
    } cases[] = {
        {"little-endian, the next directory at 40", "II*\0"s + le(8, 4) + two + le(40, 4), 2},
        {"big-endian, the next directory at 40",
         "MM\0*"s + be(8, 4) + be(2, 2) + be(0x0100, 2) + be(3, 2) + be(1, 4) + be(0, 4) +
             be(0x0101, 2) + be(3, 2) + be(1, 4) + be(1, 2) + be(0, 2) + be(40, 4),
         2},
        {"the offset of the next cut short", "II*\0"s + le(8, 4) + two + le(40, 2), std::nullopt},
        {"more entries than the block holds", "II*\0"s + le(8, 4) + directory(3, 2) + le(40, 4),
         std::nullopt},
        {"more entries than any real directory",
         "II*\0"s + le(8, 4) + directory(Tiff::kMaxEntries + 1, Tiff::kMaxEntries + 1) + le(0, 4),
         std::nullopt},
    };
    // Cutting the next offset to two bytes, or claiming three entries that would need 50 bytes,
    // gives nullopt. So does kMaxEntries + 1 entries, even with every byte present.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Tiff> tiff = Tiff::open(c.bytes);
        ASSERT_TRUE(tiff);
        const std::size_t first = tiff->firstDirectory();
        ASSERT_EQ(tiff->wholeDirectory(first), c.count);
        if (!c.count) continue;
        EXPECT_EQ(tiff->nextDirectory(first, *c.count), 40u);
        std::vector<std::pair<std::uint16_t, std::size_t>> seen;
        tiff->entries(first, [&](std::uint16_t tag, std::size_t entry) {
            seen.emplace_back(tag, entry);
            // The value field is read in the block's byte order, so both orders give 0, then 1.
            EXPECT_EQ(tiff->read(entry + 8, 2), seen.size() - 1); // the value at the entry
            return true;
        });
        EXPECT_EQ(seen,
                  (std::vector<std::pair<std::uint16_t, std::size_t>>{{0x0100, 10}, {0x0101, 22}}));
    }
    // A wrong big-endian mark, a wrong little-endian mark, and a header too short to hold the
    // first offset; open refuses each.
    for (const std::string& notTiff : {"MM\0+"s + be(8, 4), "II+\0"s + le(8, 4), "MM\0*"s}) {
        SCOPED_TRACE(notTiff);
        EXPECT_FALSE(Tiff::open(notTiff));
    }
}

} // namespace
} // namespace formats::test
