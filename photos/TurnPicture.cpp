/*
 * Turns a picture file by quarter turns and returns the turned file's bytes in its own format.
 * JPEG goes through orientJpeg, BMP is decoded and re-encoded with Qt, and GIF is read with giflib
 * into frames, turned pixel by pixel and written again with its colour tables and extensions.
 * turnPicture sniffs the format, returns the bytes unchanged for zero turns and refuses the other
 * formats. turnProblem says beforehand whether a file can be turned. The middle value of a
 * TurnedPicture is -1 except for a JPEG, where it is orientJpeg's scanAt.
 */
#include "photos/TurnPicture.h"

#include "core/PictureTurn.h"
#include "media/MediaFiles.h"
#include "photos/Decoders.h"
#include "photos/JpegOrientation.h"
#include "photos/PictureFormat.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTransform>
#include <gif_lib.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace photos {
namespace {

const std::string kCannotTurn = "この形式の画像は回転できません。";
const std::string kGifBroken = "GIF のデータが壊れているか、途中で切れています。";
const std::string kNotWritten = "回転した画像を書き出せません。";

// Why the admission rule refused the file, as the decoders word it.
std::string refusalText(const media::AdmittedFile& refusal) {
    // Only a missing file has its own text; every other refusal reads as not a picture.
    return refusal.refusal == media::Refusal::missing ? std::string("ファイルが見つかりません。")
                                                      : detail::kNotAPicture;
}

// The picture file opened through the admission rule; null with why.
std::unique_ptr<detail::Source> openPicture(const std::filesystem::path& file, std::string& why) {
    media::AdmittedFile refusal;
    const int fd = media::openAdmitted(file, media::MediaKind::picture, &refusal);
    if (fd < 0) {
        why = refusalText(refusal);
        return nullptr;
    }
    struct stat st {};
    // A failed fstat gives the Source a size of 0.
    const std::int64_t size = ::fstat(fd, &st) == 0 ? std::int64_t(st.st_size) : 0;
    return std::make_unique<detail::Source>(fd, size);
}

// A BMP decoded with Qt (its palette kept), turned, and written as a BMP.
TurnedPicture turnBmp(const detail::Source& source, int quarterTurns) {
    QFile device;
    if (!device.open(source.fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle) ||
        !device.seek(0))
        return {{}, -1, detail::kBroken};
    QImageReader reader(&device, "bmp");
    // The limit is in megabytes. The pixel count is checked against kMaxPixels before any pixel is
    // decoded.
    reader.setAllocationLimit(256);
    const QSize size = reader.size();
    if (!size.isValid()) return {{}, -1, detail::kNotAPicture};
    if (qint64(size.width()) * size.height() > detail::kMaxPixels)
        return {{}, -1, detail::tooLarge(size)};
    const QImage image = reader.read();
    if (image.isNull()) return {{}, -1, detail::kBroken};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    // The image is encoded into memory; a writer failure gives kNotWritten and no bytes.
    if (!writer.write(turnedImage(image, quarterTurns))) return {{}, -1, kNotWritten};
    return {std::string(bytes.constData(), std::size_t(bytes.size())), -1, {}};
}

// One GIF image with what precedes it, as read.
struct GifFrame {
    // One extension sub-block. An entry with a real function code starts an extension, and each
    // following CONTINUE_EXT_FUNC_CODE entry is a further sub-block of it.
    struct Extension {
        int function; // CONTINUE_EXT_FUNC_CODE for a block that goes on the one before
        std::string bytes;
    };
    std::vector<Extension> extensions;
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<GifColorType> colours; // its own colour table; empty when none
    std::vector<GifPixelType> pixels;  // width x height, rows top to bottom
};

struct GifPicture {
    // The logical screen descriptor as read, so writeGif puts it back unchanged except for the
    // turned size.
    int width = 0, height = 0, colourResolution = 8, background = 0, aspect = 0;
    std::vector<GifColorType> colours;
    std::vector<GifFrame> frames;
    std::vector<GifFrame::Extension> trailing; // after the last image
};

// Copies the colour map out, so the frame keeps its colours after giflib frees its own. Empty for
// a missing or empty map.
std::vector<GifColorType> coloursOf(const ColorMapObject* map) {
    if (!map || !map->Colors || map->ColorCount <= 0) return {};
    return {map->Colors, map->Colors + map->ColorCount};
}

struct MemoryIn {
    const std::string& bytes;
    std::size_t at = 0;
};

// Copies at most the bytes left after at; near the end it returns fewer than count, and 0 once all
// are read.
int readMemory(GifFileType* gif, GifByteType* to, int count) {
    auto* in = static_cast<MemoryIn*>(gif->UserData);
    const std::size_t n = std::min(std::size_t(std::max(count, 0)), in->bytes.size() - in->at);
    std::copy_n(in->bytes.data() + in->at, n, to);
    in->at += n;
    return int(n);
}

// Appends to the std::string given to EGifOpen and reports every byte as written.
int writeMemory(GifFileType* gif, const GifByteType* from, int count) {
    static_cast<std::string*>(gif->UserData)
        ->append(reinterpret_cast<const char*>(from), std::size_t(count));
    return count;
}

struct GifCloser {
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};

// Every image of the GIF with its colours and extensions; nullopt when it
// cannot be read whole or holds more pixels than a picture may.
std::optional<GifPicture> readGif(const std::string& bytes) {
    MemoryIn in{bytes};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&in, readMemory, &error));
    if (!gif) return std::nullopt;
    GifPicture picture;
    picture.width = gif->SWidth;
    picture.height = gif->SHeight;
    picture.colourResolution = gif->SColorResolution;
    picture.background = gif->SBackGroundColor;
    picture.aspect = gif->AspectByte;
    picture.colours = coloursOf(gif->SColorMap);
    std::vector<GifFrame::Extension> pending;
    qint64 pixels = 0;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return std::nullopt;
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int function = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &function, &block) == GIF_ERROR) return std::nullopt;
            // block[0] is the sub-block's length and its data follows. Extensions gather in
            // pending until the next image takes them.
            for (bool first = true; block; first = false) {
                pending.push_back(
                    {first ? function : CONTINUE_EXT_FUNC_CODE,
                     std::string(reinterpret_cast<const char*>(block + 1), block[0])});
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return std::nullopt;
            }
            continue;
        }
        // Any record other than an extension, an image or the end fails the whole read.
        if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif.get()) == GIF_ERROR)
            return std::nullopt;
        const GifImageDesc& desc = gif->Image;
        GifFrame frame;
        frame.extensions = std::move(pending);
        pending.clear();
        frame.left = desc.Left;
        frame.top = desc.Top;
        frame.width = desc.Width;
        frame.height = desc.Height;
        frame.colours = coloursOf(desc.ColorMap);
        // The count is summed over all frames, so many small frames can pass kMaxPixels together.
        // The check comes before the buffer is allocated.
        pixels += qint64(frame.width) * frame.height;
        if (frame.width <= 0 || frame.height <= 0 || pixels > detail::kMaxPixels)
            return std::nullopt;
        frame.pixels.resize(std::size_t(frame.width) * std::size_t(frame.height));
        auto row = [&](int y) { return frame.pixels.data() + std::size_t(y) * frame.width; };
        // Rows are stored in display order, which is why writeGif writes every frame
        // non-interlaced. Example: a 10-row frame reads rows 0, 8, then 4, then 2, 6, then 1, 3,
        // 5, 7, 9.
        if (desc.Interlace) {
            // Rows in four passes: every 8th from 0, every 8th from 4, every 4th from 2, every 2nd
            // from 1.
            constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = kStart[pass]; y < frame.height; y += kStep[pass])
                    if (DGifGetLine(gif.get(), row(y), frame.width) == GIF_ERROR)
                        return std::nullopt;
        } else {
            for (int y = 0; y < frame.height; ++y)
                if (DGifGetLine(gif.get(), row(y), frame.width) == GIF_ERROR) return std::nullopt;
        }
        picture.frames.push_back(std::move(frame));
    }
    // A GIF with no image is refused; extensions after the last image are kept as trailing.
    if (picture.frames.empty()) return std::nullopt;
    picture.trailing = std::move(pending);
    return picture;
}

// Each image turned, and its place on the turned screen; the screen first
// grows to hold any image that stood out of it.
void turnGif(GifPicture& picture, int quarterTurns) {
    // Growing the screen first keeps every turned position non-negative. Example: a 10 × 6 screen
    // holding a frame at left 8 that is 4 wide becomes 12 × 6.
    for (const GifFrame& frame : picture.frames) {
        picture.width = std::max(picture.width, frame.left + frame.width);
        picture.height = std::max(picture.height, frame.top + frame.height);
    }
    const int w = picture.width, h = picture.height;
    for (GifFrame& frame : picture.frames) {
        std::vector<GifPixelType> turned(frame.pixels.size());
        const int fw = frame.width, fh = frame.height;
        for (int y = 0; y < fh; ++y)
            for (int x = 0; x < fw; ++x) {
                const GifPixelType pixel = frame.pixels[std::size_t(y) * fw + x];
                // Case 1 puts source (x, y) at row x, column fh − 1 − y of an fh-wide buffer, a
                // clockwise quarter turn. Case 2 is a half turn. The default case puts it at row
                // fw − 1 − x, column y, a counter-clockwise quarter turn.
                switch (quarterTurns) {
                case 1:
                    turned[std::size_t(x) * fh + (fh - 1 - y)] = pixel;
                    break;
                case 2:
                    turned[std::size_t(fh - 1 - y) * fw + (fw - 1 - x)] = pixel;
                    break;
                default:
                    turned[std::size_t(fw - 1 - x) * fh + y] = pixel;
                    break;
                }
            }
        frame.pixels = std::move(turned);
        const int left = frame.left, top = frame.top;
        // Example, one turn: a 10 × 6 screen with a frame at left 2, top 1, 3 wide and 2 high
        // gives left = 6 − (1 + 2) = 3 and top = 2 on a 6 × 10 screen.
        switch (quarterTurns) {
        case 1:
            frame.left = h - (top + fh);
            frame.top = left;
            break;
        case 2:
            frame.left = w - (left + fw);
            frame.top = h - (top + fh);
            break;
        default:
            frame.left = top;
            frame.top = w - (left + fw);
            break;
        }
        // Quarter turns swap the width and height of each frame and then of the screen; a half
        // turn keeps them.
        if (quarterTurns != 2) std::swap(frame.width, frame.height);
    }
    if (quarterTurns != 2) std::swap(picture.width, picture.height);
}

// Owns a giflib colour map built from the table and frees it when it goes out of scope; map is
// null for an empty table.
struct ColourTable {
    explicit ColourTable(const std::vector<GifColorType>& colours)
        : map(colours.empty() ? nullptr : GifMakeMapObject(int(colours.size()), colours.data())) {}
    ~ColourTable() { GifFreeMapObject(map); }
    ColourTable(const ColourTable&) = delete;
    ColourTable& operator=(const ColourTable&) = delete;
    ColorMapObject* map;
};

// Rebuilds the grouping readGif read: a leader before each entry with a real function, then the
// block, then a trailer after the last sub-block of its group.
bool writeExtensions(GifFileType* gif, std::vector<GifFrame::Extension>& extensions) {
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        GifFrame::Extension& e = extensions[i];
        const bool last =
            i + 1 == extensions.size() || extensions[i + 1].function != CONTINUE_EXT_FUNC_CODE;
        if (e.function != CONTINUE_EXT_FUNC_CODE &&
            EGifPutExtensionLeader(gif, e.function) == GIF_ERROR)
            return false;
        if (EGifPutExtensionBlock(gif, int(e.bytes.size()), e.bytes.data()) == GIF_ERROR)
            return false;
        if (last && EGifPutExtensionTrailer(gif) == GIF_ERROR) return false;
    }
    return true;
}

std::optional<std::string> writeGif(GifPicture& picture) {
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, writeMemory, &error);
    if (!gif) return std::nullopt;
    // The version follows whether any extension, a frame's or a trailing one, will be written.
    bool extensions = !picture.trailing.empty();
    for (const GifFrame& frame : picture.frames)
        extensions = extensions || !frame.extensions.empty();
    EGifSetGifVersion(gif, extensions);
    const ColourTable screen(picture.colours);
    gif->AspectByte = GifByteType(picture.aspect);
    bool ok = EGifPutScreenDesc(gif, picture.width, picture.height, picture.colourResolution,
                                picture.background, screen.map) != GIF_ERROR;
    for (GifFrame& frame : picture.frames) {
        ok = ok && writeExtensions(gif, frame.extensions);
        // A frame's own table lives only until its descriptor and lines are written.
        const ColourTable own(frame.colours);
        ok = ok && EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, false,
                                    own.map) != GIF_ERROR;
        for (int y = 0; ok && y < frame.height; ++y)
            ok = EGifPutLine(gif, frame.pixels.data() + std::size_t(y) * frame.width,
                             frame.width) != GIF_ERROR;
    }
    ok = ok && writeExtensions(gif, picture.trailing);
    // EGifCloseFile comes first, so the encoder is closed even after an earlier failure.
    ok = EGifCloseFile(gif, &error) != GIF_ERROR && ok;
    if (!ok) return std::nullopt;
    return out;
}

TurnedPicture turnGifFile(const detail::Source& source, int quarterTurns) {
    const std::string bytes = source.read(0, source.size());
    std::optional<GifPicture> picture = readGif(bytes);
    if (!picture) return {{}, -1, kGifBroken};
    turnGif(*picture, quarterTurns);
    std::optional<std::string> written = writeGif(*picture);
    if (!written) return {{}, -1, kNotWritten};
    return {std::move(*written), -1, {}};
}

} // namespace

// Zero normalised turns or a null image return the image unchanged. Otherwise the image is rotated
// 90 degrees per turn, which on Qt's downward y axis is clockwise.
QImage turnedImage(const QImage& image, int quarterTurns) {
    const int turns = core::normalTurns(quarterTurns);
    if (turns == 0 || image.isNull()) return image;
    return image.transformed(QTransform().rotate(90.0 * turns));
}

// A JPEG is checked by orienting it with one turn and keeping only the error. BMP, GIF, PNG, WebP
// and HEIF report no problem, and unrecognised bytes read as not a picture.
std::string turnProblem(const std::filesystem::path& file) {
    std::string why;
    const std::unique_ptr<detail::Source> source = openPicture(file, why);
    if (!source) return why;
    switch (formatOfBytes(source->read(0, 32))) {
    case PictureFormat::jpeg:
        return orientJpeg(*source, 1).error;
    case PictureFormat::bmp:
    case PictureFormat::gif:
    case PictureFormat::png:
    case PictureFormat::webp:
    case PictureFormat::heif:
        return {};
    case PictureFormat::unknown:
        break;
    }
    return detail::kNotAPicture;
}

TurnedPicture turnPicture(const std::filesystem::path& file, int quarterTurns) {
    std::string why;
    const std::unique_ptr<detail::Source> source = openPicture(file, why);
    if (!source) return {{}, -1, why};
    const int turns = core::normalTurns(quarterTurns);
    const PictureFormat format = formatOfBytes(source->read(0, 32));
    // Zero turns returns the bytes as they are for any recognised format, PNG, WebP and HEIF
    // included. Unknown bytes fall through to the refusal.
    if (turns == 0 && format != PictureFormat::unknown)
        return {source->read(0, source->size()), -1, {}};
    switch (format) {
    case PictureFormat::jpeg: {
        OrientedJpeg jpeg = orientJpeg(*source, turns);
        if (!jpeg.ok()) return {{}, -1, jpeg.error};
        return {std::move(jpeg.head), jpeg.scanAt, {}};
    }
    case PictureFormat::bmp:
        return turnBmp(*source, turns);
    case PictureFormat::gif:
        return turnGifFile(*source, turns);
    default:
        return {{}, -1, kCannotTurn};
    }
}

} // namespace photos
