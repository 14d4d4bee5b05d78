#include "samplemedia/GifFile.h"

#include <QFile>
#include <QHash>
#include <cstdint>
#include <vector>

namespace samplemedia {
namespace {

constexpr int kMinCodeSize = 8; // 256 palette entries
constexpr unsigned kClear = 1u << kMinCodeSize;
constexpr unsigned kEnd = kClear + 1;
constexpr int kCodeWidth = kMinCodeSize + 1;
// Every code after the first one behind a clear adds a table entry; a clear
// before the table reaches 512 keeps every code 9 bits wide, so the data needs
// no compression at all.
constexpr int kLiteralsPerClear = 250;

class BitWriter {
  public:
    void put(unsigned code) {
        buffer_ |= std::uint32_t(code) << bits_;
        bits_ += kCodeWidth;
        while (bits_ >= 8) {
            bytes_.push_back(char(buffer_ & 0xff));
            buffer_ >>= 8;
            bits_ -= 8;
        }
    }
    QByteArray finish() {
        if (bits_ > 0) bytes_.push_back(char(buffer_ & 0xff));
        return QByteArray(bytes_.data(), qsizetype(bytes_.size()));
    }

  private:
    std::vector<char> bytes_;
    std::uint32_t buffer_ = 0;
    int bits_ = 0;
};

void put16(QByteArray& out, int value) {
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

} // namespace

bool writeGif(const QString& path, const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> index;
    std::vector<QRgb> palette;
    std::vector<unsigned> pixels;
    pixels.reserve(std::size_t(rgb.width()) * rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb colour = rgb.pixel(x, y) & 0xffffff;
            auto found = index.constFind(colour);
            if (found == index.constEnd()) {
                if (palette.size() == 256) return false;
                found = index.insert(colour, int(palette.size()));
                palette.push_back(colour);
            }
            pixels.push_back(unsigned(*found));
        }
    }
    palette.resize(256, 0);

    QByteArray out("GIF89a");
    put16(out, rgb.width());
    put16(out, rgb.height());
    out.append(char(0xf7)); // global colour table of 256 entries, 8 bits a channel
    out.append(char(0));    // background colour
    out.append(char(0));    // square pixels
    for (QRgb colour : palette) {
        out.append(char(qRed(colour)));
        out.append(char(qGreen(colour)));
        out.append(char(qBlue(colour)));
    }
    out.append(char(0x2c)); // the one image, covering the screen, no local table
    put16(out, 0);
    put16(out, 0);
    put16(out, rgb.width());
    put16(out, rgb.height());
    out.append(char(0));
    out.append(char(kMinCodeSize));

    BitWriter codes;
    codes.put(kClear);
    int sinceClear = 0;
    for (unsigned pixel : pixels) {
        if (sinceClear == kLiteralsPerClear) {
            codes.put(kClear);
            sinceClear = 0;
        }
        codes.put(pixel);
        ++sinceClear;
    }
    codes.put(kEnd);
    const QByteArray data = codes.finish();
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const qsizetype length = std::min<qsizetype>(255, data.size() - at);
        out.append(char(length));
        out.append(data.mid(at, length));
    }
    out.append(char(0));    // end of the image data
    out.append(char(0x3b)); // trailer

    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

} // namespace samplemedia
