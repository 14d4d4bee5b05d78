/*
 * Builds sample pictures with Qt and libjpeg: a JPEG with an EXIF orientation segment spliced in,
 * wide two-colour JPEGs written row by row, a BMP whose pixel area comes from growing the file
 * rather than writing it, a two-colour image in memory, and a camera-like photo from seeded waves
 * and noise. One xorshift generator drives every random value, so a given seed and size always
 * give the same photo. EXIF data is a single big-endian TIFF directory, and exifBlock is shared
 * with the other sample writers.
 */
#include "samplemedia/SamplePictures.h"

#include <QBuffer>
#include <QImageWriter>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <jpeglib.h>
#include <stdexcept>
#include <vector>

namespace samplemedia {
namespace {

// Xorshift with shifts 13, 17 and 5, updating state in place; a zero state stays zero forever.
std::uint32_t next(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// A smooth wave table: the sum of a few sines of random phase over n samples.
std::vector<float> waves(int n, std::uint32_t& state, std::initializer_list<double> periods) {
    std::vector<float> table(std::size_t(n), 0.f);
    for (double period : periods) {
        // The phase is whole thousandths in 0 to 6.282, nearly one full turn; each period adds a
        // sine of amplitude 1, so with three periods every value lies within -3 to 3.
        const double phase = (next(state) % 6283) / 1000.0;
        for (int i = 0; i < n; ++i)
            table[std::size_t(i)] += float(std::sin(i * 6.2831853 / period + phase));
    }
    return table;
}

// Big-endian, to match the MM byte order that exifBlock declares.
void put16(QByteArray& bytes, int value) {
    bytes.append(char((value >> 8) & 0xff));
    bytes.append(char(value & 0xff));
}

void put32(QByteArray& bytes, int value) {
    put16(bytes, (value >> 16) & 0xffff);
    put16(bytes, value & 0xffff);
}

// Little-endian over size bytes, as BMP headers store numbers: putLittle(s, 54, 4) appends 36 00
// 00 00.
void putLittle(std::string& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes += char((value >> (8 * i)) & 0xff);
}

// APP1 holding one big-endian TIFF directory with the orientation tag alone.
QByteArray exifSegment(int orientation) {
    // The length counts itself and the payload but not the marker: 6 bytes of Exif and padding
    // plus the 26-byte block make 32, so it says 34.
    const QByteArray payload = QByteArray("Exif\0\0", 6) + exifBlock(orientation);
    QByteArray segment("\xff\xe1", 2);
    put16(segment, int(payload.size()) + 2);
    return segment + payload;
}

} // namespace

// An 8-byte header, a directory at offset 8 with a 2-byte count and one 12-byte entry, then 4 zero
// bytes: 26 bytes in all.
QByteArray exifBlock(int orientation) {
    QByteArray tiff("MM", 2);
    put16(tiff, 42);
    put32(tiff, 8); // the directory follows the header
    put16(tiff, 1); // one entry
    put16(tiff, 0x0112);
    put16(tiff, 3); // SHORT
    put32(tiff, 1);
    // A SHORT fills the first half of the 4-byte value field, so two zero bytes pad it.
    put16(tiff, orientation);
    put16(tiff, 0);
    put32(tiff, 0); // no further directory
    return tiff;
}

// Qt encodes at quality 95 into memory and the APP1 segment is spliced in before the file is
// written; a failed encode throws.
void writeJpegWithOrientation(const std::string& path, const QImage& image, int orientation) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setQuality(95);
    if (!writer.write(image)) throw std::runtime_error("cannot encode " + path);
    jpeg.insert(2, exifSegment(orientation)); // right after the start-of-image marker
    std::ofstream(path, std::ios::binary).write(jpeg.constData(), jpeg.size());
}

// Every row is the same, so one buffer is filled once and written for each scanline; with width 5
// the first 2 pixels take left and the other 3 right.
void writeLargeJpeg(const std::string& path, QSize size, QColor left, QColor right) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(size.width());
    info.image_height = JDIMENSION(size.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 75, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(std::size_t(size.width()) * 3);
    for (int x = 0; x < size.width(); ++x) {
        const QColor& c = x < size.width() / 2 ? left : right;
        row[std::size_t(x) * 3] = JSAMPLE(c.red());
        row[std::size_t(x) * 3 + 1] = JSAMPLE(c.green());
        row[std::size_t(x) * 3 + 2] = JSAMPLE(c.blue());
    }
    JSAMPROW rows[1] = {row.data()};
    while (info.next_scanline < info.image_height)
        jpeg_write_scanlines(&info, rows, 1);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

void writeSparseBmp(const std::string& path, QSize size) {
    // Rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and is stored in 16.
    const std::uint32_t stride = (std::uint32_t(size.width()) * 3 + 3) & ~3u;
    const std::uint32_t pixelBytes = stride * std::uint32_t(size.height());
    std::string header = "BM";
    // The file size is the 14-byte file header, the 40-byte info header and the pixel area.
    putLittle(header, 54 + pixelBytes, 4);
    putLittle(header, 0, 4);
    putLittle(header, 54, 4); // pixels start after the two headers
    putLittle(header, 40, 4);
    putLittle(header, std::uint32_t(size.width()), 4);
    // A positive height, which BMP reads as rows stored bottom up.
    putLittle(header, std::uint32_t(size.height()), 4);
    putLittle(header, 1, 2);  // planes
    putLittle(header, 24, 2); // bits per pixel
    putLittle(header, 0, 4);  // no compression
    putLittle(header, pixelBytes, 4);
    putLittle(header, 2835, 4); // 72 dpi
    putLittle(header, 2835, 4);
    putLittle(header, 0, 4);
    putLittle(header, 0, 4);
    std::ofstream(path, std::ios::binary) << header;
    // Only the 54 header bytes are written; growing the file fills the pixel area with zero bytes,
    // which reads as a black picture.
    std::filesystem::resize_file(path, 54 + std::uintmax_t(pixelBytes));
}

// Left half red, the rest blue; an odd width leaves the middle column blue, so width 5 gives 2 red
// and 3 blue columns.
QImage halvesPicture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(kBlue);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width() / 2; ++x)
            image.setPixelColor(x, y, kRed);
    return image;
}

std::uintmax_t writeCameraPhoto(const std::filesystem::path& file, QSize size, std::uint32_t seed) {
    const int w = size.width(), h = size.height();
    // A zero seed gives state 1, which keeps the generator off the zero state it would never
    // leave.
    std::uint32_t state = seed * 2654435761u + 1;
    // Shapes a few hundredths of the frame across, and texture a few pixels across.
    const std::vector<float> shapeX = waves(w, state, {w / 3.1, w / 7.3, w / 17.0});
    const std::vector<float> shapeY = waves(h, state, {h / 2.7, h / 6.1, h / 13.0});
    const std::vector<float> fineX = waves(w, state, {5.3, 9.7, 23.0});
    const std::vector<float> fineY = waves(h, state, {4.1, 11.3, 29.0});

    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) throw std::runtime_error("cannot write " + file.string());
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(std::size_t(w) * 3);
    JSAMPROW rows[1] = {row.data()};
    for (int y = 0; y < h; ++y) {
        const float sky = float(y) / float(h); // light above, darker below
        for (int x = 0; x < w; ++x) {
            const float shape = shapeX[std::size_t(x)] * shapeY[std::size_t(y)];
            // Texture where the shapes are dark, as foliage or fabric would be.
            const float texture = shape < 0 ? fineX[std::size_t(x)] * fineY[std::size_t(y)] : 0.f;
            // shape is the product of two three-sine tables, so it lies within -9 to 9, as does
            // texture; before them base runs from 170 at the top to about 80 at the bottom.
            const float base = 170.f - 90.f * sky + 28.f * shape + 14.f * texture;
            // One draw per pixel in row order, so the same seed and size always give the same
            // pixels.
            const std::uint32_t r = next(state);
            // Two 4-bit fields of r minus 15 give -15 to 15, scaled to -9 to 9; blue takes its own
            // noise from the next four bits, -7 to 8.
            const float noise = float(int(r & 15) + int((r >> 4) & 15) - 15) * 0.6f;
            const float channel[3] = {base + 18.f * float(x) / float(w) + noise,
                                      base - 6.f * shape + noise * 0.8f,
                                      base + 40.f * (1.f - sky) - 20.f * float(x) / float(w) +
                                          float(int((r >> 8) & 15) - 7)};
            // Clamping before the cast keeps overshoot from noise from wrapping around in an 8-bit
            // sample.
            for (int c = 0; c < 3; ++c)
                row[std::size_t(x) * 3 + std::size_t(c)] =
                    JSAMPLE(std::clamp(int(channel[c]), 0, 255));
        }
        // Each row goes to libjpeg as soon as it is filled, so only one row is ever held; the
        // file's size is read back once it is closed.
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(out);
    return std::filesystem::file_size(file);
}

} // namespace samplemedia
