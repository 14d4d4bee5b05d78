#pragma once
// The decoders behind photos/Photo.h, one a format family; each gives the
// picture as stored, with what is still to be done to make it upright sRGB.
#include "formats/Bytes.h"
#include "photos/Colour.h"

#include <QImage>
#include <QSize>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace media {
struct AdmittedFile;
}

namespace photos::detail {

// A picture file the media layer admitted (a regular file within the picture
// cap), read through its descriptor alone: what is read is what was checked.
class Source final : public formats::Bytes {
  public:
    Source(int fd, std::int64_t size) : fd_(fd), size_(size) {}
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    ~Source() override;
    int fd() const { return fd_; }
    std::uint64_t size() const override { return std::uint64_t(size_); }
    // At most count bytes from offset; fewer where the file ends.
    std::string read(std::int64_t offset, std::int64_t count) const;
    std::string readAt(std::uint64_t offset, std::size_t count) const override {
        return read(std::int64_t(offset), std::int64_t(count));
    }

  private:
    int fd_;
    std::int64_t size_;
};

// The picture file as the media layer admits it; null, with refusal filled
// in when given, when it does not.
std::unique_ptr<Source> openPicture(const std::filesystem::path& file,
                                    media::AdmittedFile* refusal);

struct Decoded {
    QImage image;              // as decoded, maybe with transparency; null on failure
    QSize naturalSize;         // the whole picture's upright size
    ColourDescription colours; // of the pixels in image
    int orientation = 1;       // EXIF orientation still to apply
    std::string error;         // Japanese, when image is null
};

// A camera never comes near this; a 108 MP photo is 12000 x 9000.
inline constexpr qint64 kMaxPixels = qint64(16384) * 16384;

// The most memory one picture may take at the peak of its conversion, judged
// from its header before any pixel is decoded: a 200 MP phone photo (16320 x
// 12240, HEIC or a lossy WebP, 7 bytes a pixel by that judgement; 1.3 GB
// measured) fits, and a few bytes that claim a 16383 x 16383 picture do not.
// The preview of a phone picture is held to the same, so it never shows what
// the album cannot store.
inline constexpr qint64 kBudgetBytes = qint64(1536) << 20;

// What converting a picture of pixels costs at its peak: the decoder's own
// (decoderBytes, its output included), or its output of imageBytesPerPixel
// with the copy laid on white or turned upright, or that copy with the
// luma of it and of its JPEG and the JPEG itself, whichever is most.
qint64 conversionPeak(qint64 pixels, qint64 decoderBytes, int imageBytesPerPixel);
// tooLarge(natural) when conversionPeak is over the budget, else empty.
std::string overBudget(QSize natural, qint64 decoderBytes, int imageBytesPerPixel);

// The size to decode a picture of natural size at for box: fitted inside it,
// never larger than the picture; the picture's own size for an invalid box.
QSize sizeForBox(QSize natural, QSize box);

std::string tooLarge(QSize size);
inline const std::string kNotAPicture = "画像ファイルとして読み込めません。";
inline const std::string kBroken = "画像のデータが壊れているか、途中で切れています。";

Decoded decodeHeif(const Source& file, QSize box); // HEIC and AVIF
Decoded decodeWebp(const Source& file, QSize box);
Decoded decodePng(const Source& file, QSize box);
Decoded decodeWithQt(const Source& file, QSize box); // JPEG, BMP, GIF

} // namespace photos::detail
