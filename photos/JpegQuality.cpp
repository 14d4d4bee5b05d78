#include "photos/JpegQuality.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace photos {
namespace {

// A picture up to this many pixels is searched whole; a larger one on a sample
// of about this many, in tiles of whole 16 x 16 blocks, which encode exactly
// as they do inside the whole picture.
constexpr std::int64_t kSearchPixels = std::int64_t(1) << 20;
constexpr int kTile = 64;

// libjpeg's error handler ends the process; this one returns to the caller.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

void jumpBack(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->back, 1);
}

void quiet(j_common_ptr, int) {}

void install(JpegErrors& errors) {
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpBack;
    errors.manager.emit_message = quiet;
}

// Huffman tables made for the picture shrink the file but not the pixels: the
// search's trial encodings leave them out.
std::string encode(const RgbPixels& pixels, int quality, bool optimizeCoding) {
    if (pixels.width <= 0 || pixels.height <= 0) return {};
    jpeg_compress_struct info{};
    JpegErrors errors;
    install(errors);
    info.err = &errors.manager;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.back)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(pixels.width);
    info.image_height = JDIMENSION(pixels.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    info.dct_method = JDCT_ISLOW;
    info.optimize_coding = optimizeCoding ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(pixels.data + std::ptrdiff_t(info.next_scanline) * pixels.stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

struct Plane {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> samples;
};

// The luma as the JPEG encoder computes it (JFIF weights, 16-bit fixed point).
Plane lumaOf(const RgbPixels& pixels) {
    Plane plane{pixels.width, pixels.height,
                std::vector<std::uint8_t>(std::size_t(pixels.width) * std::size_t(pixels.height))};
    constexpr std::int32_t kR = 19595, kG = 38470, kB = 7471, kHalf = 1 << 15;
    for (int y = 0; y < pixels.height; ++y) {
        const std::uint8_t* in = pixels.data + std::ptrdiff_t(y) * pixels.stride;
        std::uint8_t* out = plane.samples.data() + std::size_t(y) * std::size_t(pixels.width);
        for (int x = 0; x < pixels.width; ++x, in += 3)
            out[x] = std::uint8_t((kR * in[0] + kG * in[1] + kB * in[2] + kHalf) >> 16);
    }
    return plane;
}

// The luma of a JPEG: its Y component, no chroma decoded.
Plane decodeLuma(const std::string& jpeg) {
    Plane plane;
    jpeg_decompress_struct info{};
    JpegErrors errors;
    install(errors);
    info.err = &errors.manager;
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_GRAYSCALE;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    plane.width = int(info.output_width);
    plane.height = int(info.output_height);
    plane.samples.resize(std::size_t(plane.width) * std::size_t(plane.height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = plane.samples.data() + std::size_t(info.output_scanline) * plane.width;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return plane;
}

// Sums over a set of pixels of both planes.
struct Sums {
    std::int64_t a = 0, b = 0, squares = 0, products = 0;
    Sums& operator+=(const Sums& o) {
        a += o.a;
        b += o.b;
        squares += o.squares;
        products += o.products;
        return *this;
    }
};

double ssimOf(const Sums& s, double count) {
    constexpr double kC1 = (0.01 * 255) * (0.01 * 255), kC2 = (0.03 * 255) * (0.03 * 255);
    const double ma = double(s.a) / count, mb = double(s.b) / count;
    const double variances = double(s.squares) / count - ma * ma - mb * mb;
    const double covariance = double(s.products) / count - ma * mb;
    return (2 * ma * mb + kC1) * (2 * covariance + kC2) /
           ((ma * ma + mb * mb + kC1) * (variances + kC2));
}

Sums sumsOver(const Plane& a, const Plane& b, int x0, int y0, int width, int height) {
    Sums s;
    for (int y = y0; y < y0 + height; ++y) {
        const std::size_t row = std::size_t(y) * std::size_t(a.width);
        for (int x = x0; x < x0 + width; ++x) {
            const int p = a.samples[row + std::size_t(x)], q = b.samples[row + std::size_t(x)];
            s.a += p;
            s.b += q;
            s.squares += p * p + q * q;
            s.products += p * q;
        }
    }
    return s;
}

// Mean SSIM over 8 x 8 windows four pixels apart, from the sums of 4 x 4
// blocks, two block rows at a time; a picture smaller than a window is one window.
double ssim(const Plane& a, const Plane& b) {
    if (a.width != b.width || a.height != b.height || a.samples.empty()) return 0;
    const int blocksX = a.width / 4, blocksY = a.height / 4;
    if (blocksX < 2 || blocksY < 2)
        return ssimOf(sumsOver(a, b, 0, 0, a.width, a.height), double(a.width) * a.height);
    std::vector<Sums> above(static_cast<std::size_t>(blocksX)), row(above.size());
    double total = 0;
    for (int by = 0; by < blocksY; ++by) {
        for (int bx = 0; bx < blocksX; ++bx)
            row[std::size_t(bx)] = sumsOver(a, b, bx * 4, by * 4, 4, 4);
        if (by > 0)
            for (std::size_t bx = 0; bx + 1 < row.size(); ++bx) {
                Sums window = above[bx];
                window += above[bx + 1];
                window += row[bx];
                window += row[bx + 1];
                total += ssimOf(window, 64);
            }
        std::swap(above, row);
    }
    return total / (double(blocksX - 1) * double(blocksY - 1));
}

// Tiles of whole blocks spread evenly over the picture, side by side in a
// smaller picture; the tiles keep their block grid.
struct Sample {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    RgbPixels pixels() const { return {rgb.data(), width, height, std::ptrdiff_t(width) * 3}; }
};

Sample sampleOf(const RgbPixels& pixels) {
    const int tilesX = pixels.width / kTile, tilesY = pixels.height / kTile;
    const double share = double(tilesX) * tilesY * kTile * kTile / double(kSearchPixels);
    const int stepX = std::max(1, int(std::lround(std::sqrt(share))));
    const int stepY = std::max(1, int(std::ceil(share / stepX)));
    const int columns = (tilesX + stepX - 1) / stepX, rows = (tilesY + stepY - 1) / stepY;
    Sample sample{columns * kTile, rows * kTile, {}};
    sample.rgb.resize(std::size_t(sample.width) * std::size_t(sample.height) * 3);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            for (int y = 0; y < kTile; ++y) {
                const std::uint8_t* from = pixels.data +
                                           std::ptrdiff_t(r * stepY * kTile + y) * pixels.stride +
                                           std::ptrdiff_t(c * stepX * kTile) * 3;
                std::uint8_t* to =
                    sample.rgb.data() + (std::size_t(r * kTile + y) * std::size_t(sample.width) +
                                         std::size_t(c) * kTile) *
                                            3;
                std::copy_n(from, kTile * 3, to);
            }
    return sample;
}

// The lowest quality from low up that passes, taking SSIM to grow with the
// quality; keeps the encoding of the quality found when it was tried.
QualityJpeg search(const RgbPixels& pixels, double minSsim, bool optimizeCoding,
                   int low = kLowestQuality) {
    const Plane luma = lumaOf(pixels);
    QualityJpeg found{{}, 100, 0};
    int high = 100;
    while (low < high) {
        const int middle = (low + high) / 2;
        std::string bytes = encode(pixels, middle, optimizeCoding);
        const double score = ssim(luma, decodeLuma(bytes));
        if (score >= minSsim) {
            high = middle;
            found = {std::move(bytes), middle, score};
        } else {
            low = middle + 1;
        }
    }
    if (found.quality != high || found.bytes.empty()) {
        found.quality = high;
        found.bytes = encode(pixels, high, optimizeCoding);
        found.ssim = ssim(luma, decodeLuma(found.bytes));
    }
    return found;
}

} // namespace

std::string encodeJpeg(const RgbPixels& pixels, int quality) {
    return encode(pixels, quality, true);
}

double jpegSsim(const RgbPixels& pixels, const std::string& jpeg) {
    return ssim(lumaOf(pixels), decodeLuma(jpeg));
}

QualityJpeg encodeLowestQuality(const RgbPixels& pixels, double minSsim) {
    if (pixels.width <= 0 || pixels.height <= 0 || !pixels.data) return {};
    if (std::int64_t(pixels.width) * pixels.height <= 2 * kSearchPixels || pixels.width < kTile ||
        pixels.height < kTile)
        return search(pixels, minSsim, true);
    const int quality = search(sampleOf(pixels).pixels(), minSsim, false).quality;
    // The sample stands for the picture closely, not exactly: the whole
    // picture has the last word, and where it falls short the quality is
    // searched again above the sample's, on the whole.
    std::string bytes = encode(pixels, quality, true);
    const double score = ssim(lumaOf(pixels), decodeLuma(bytes));
    if (score >= minSsim || quality == 100 || bytes.empty())
        return {std::move(bytes), quality, score};
    bytes.clear();
    return search(pixels, minSsim, true, quality + 1);
}

QualityJpeg encodeLowestQuality(const QImage& image, double minSsim) {
    if (image.isNull()) return {};
    QImage rgb;
    if (image.hasAlphaChannel()) {
        rgb = QImage(image.size(), QImage::Format_RGB888);
        rgb.fill(Qt::white);
        QPainter painter(&rgb);
        painter.drawImage(0, 0, image);
    } else {
        rgb = image.convertToFormat(QImage::Format_RGB888);
    }
    return encodeLowestQuality(
        RgbPixels{rgb.constBits(), rgb.width(), rgb.height(), rgb.bytesPerLine()}, minSsim);
}

} // namespace photos
