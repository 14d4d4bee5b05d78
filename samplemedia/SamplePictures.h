#pragma once
// Picture files made on the spot: camera photos with an EXIF orientation or of
// camera-like detail, photos far beyond Qt's default allocation limit written a
// row at a time, and uncompressed pictures held as sparse files.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <cstdint>
#include <filesystem>
#include <string>

namespace samplemedia {

// A TIFF block with the EXIF orientation tag alone, as PNG and WebP carry it.
QByteArray exifBlock(int orientation);

// A JPEG of image whose APP1 segment gives the EXIF orientation (1 to 8).
void writeJpegWithOrientation(const std::string& path, const QImage& image, int orientation);

// A JPEG of size whose left half is left and right half is right, encoded a row
// at a time, so no picture of that size is ever held in memory.
void writeLargeJpeg(const std::string& path, QSize size, QColor left, QColor right);

// A 24-bit BMP of size, all black, whose pixel rows are a hole in the file.
void writeSparseBmp(const std::string& path, QSize size);

// A picture stored landscape: its left half red, its right half blue.
QImage halvesPicture(QSize size);

inline const QColor kRed(220, 0, 0);
inline const QColor kBlue(0, 0, 200);

// A JPEG of camera-like detail: smooth gradients and shapes under sensor-like
// noise and fine texture, quality 90, encoded a row at a time. Returns its bytes.
std::uintmax_t writeCameraPhoto(const std::filesystem::path& file, QSize size, std::uint32_t seed);

} // namespace samplemedia
