// Phone pictures come out as the album stores them: upright by the file's own
// rotation (HEIF, AVIF) or EXIF orientation (PNG, WebP), never both; in sRGB;
// on white; an animation's first frame; and a broken file says why.
#include "photos/Photo.h"
#include "media/MediaFiles.h"
#include "photos/Exif.h"
#include "photos/JpegQuality.h"
#include "photos/PictureFormat.h"
#include "samplemedia/SamplePhotos.h"
#include "samplemedia/SamplePictures.h"
#include "tests/support/Files.h"
#include "tests/support/Pictures.h"
#include "tests/support/PngChunks.h"

#include <QColorSpace>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <lcms2.h>

namespace photos::test {
namespace {

namespace fs = std::filesystem;
using namespace samplemedia;
using testsupport::near;
using namespace std::string_literals;

// Decodes the bytes strictly as JPEG, so a conversion that wrote another format gives a null
// QImage of size 0 x 0 and fails the size checks that follow.
QImage decoded(const std::string& jpeg) {
    return QImage::fromData(reinterpret_cast<const uchar*>(jpeg.data()), int(jpeg.size()), "JPEG");
}

// Samples at a fraction of the size rather than at a pixel, so the same point works for the full
// picture and for its smaller preview; for example 0.25 of a 64-wide image is column 16, and of an
// 8-wide preview column 2.
QColor colourAt(const QImage& image, double fx, double fy) {
    return image.pixelColor(int(fx * image.width()), int(fy * image.height()));
}

// Each test gets its own temporary directory, which QTemporaryDir removes when the fixture is
// destroyed, so the file names below can repeat across tests.
class Photos : public ::testing::Test {
  protected:
    // Only joins the name onto the directory; nothing is created, which is why a name never
    // written, such as missing.heic, stands for a file that does not exist.
    fs::path file(const char* name) const { return fs::path(dir_.path().toStdString()) / name; }

  private:
    QTemporaryDir dir_;
};

// A picture stored landscape, red left and blue right: upright it is either
// the same (red left) or turned a quarter (red on top).
struct OrientationCase {
    const char* what;
    const char* name;
    // Writes the stored picture to the path in one format and reports whether writing worked; the
    // test asserts on it before converting.
    std::function<bool(const fs::path&, const QImage&)> write;
    bool redOnTop; // else red on the left
};

// Each case is converted to JPEG and also decoded for a 16 x 16 box, and both results must show
// the same upright picture.
TEST_F(Photos, StandUprightByTheirOwnRotationOrTheirExifNeverBoth) {
    const OrientationCase cases[] = {
        {"HEIC turned a quarter by irot", "turned.heic",
         [](const fs::path& f, const QImage& p) { return writeHeif(f, p, {.orientation = 6}); },
         true},
        {"HEIC whose EXIF says the same: turned once", "exif-too.heic",
         [](const fs::path& f, const QImage& p) {
             return writeHeif(f, p, {.orientation = 6, .exifOrientation = 6});
         },
         true},
        {"HEIC whose EXIF alone says turn: libheif's rule is the file's own boxes",
         "exif-only.heic",
         [](const fs::path& f, const QImage& p) { return writeHeif(f, p, {.exifOrientation = 6}); },
         false},
        {"PNG with an eXIf orientation", "turned.png",
         [](const fs::path& f, const QImage& p) { return writePng(f, p, 6); }, true},
        {"PNG without", "plain.png",
         [](const fs::path& f, const QImage& p) { return writePng(f, p); }, false},
        {"WebP with an EXIF orientation", "turned.webp",
         [](const fs::path& f, const QImage& p) {
             return writeWebp(f, {p}, {.exifOrientation = 6});
         },
         true},
        {"tiny AVIF", "tiny.avif",
         [](const fs::path& f, const QImage& p) {
             return writeHeif(f, p, {.av1 = true, .orientation = 6});
         },
         true},
    };
    // 64 x 32 with red on the left and blue on the right, so a quarter turn clockwise puts red on
    // top and gives 32 x 64.
    const QImage stored = halvesPicture({64, 32});
    for (const OrientationCase& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = file(c.name);
        ASSERT_TRUE(c.write(path, stored));
        // For a quarter-turned case the natural size swaps to 32 x 64; otherwise it stays 64 x 32.
        const QSize upright = c.redOnTop ? QSize(32, 64) : QSize(64, 32);
        const ConvertedPhoto converted = convertToJpeg(path);
        ASSERT_TRUE(converted.ok()) << converted.error;
        const Picture preview = decodeForBox(path, {16, 16});
        ASSERT_TRUE(preview.ok()) << preview.error;
        EXPECT_EQ(preview.naturalSize, upright);
        // Only the converted JPEG is wider than 16, so the width tells which of the two images is
        // being checked: the preview of 32 x 64 is fitted to 8 x 16, and of 64 x 32 to 16 x 8.
        for (const QImage& shown : {decoded(converted.jpeg), preview.image}) {
            EXPECT_EQ(shown.size(),
                      shown.width() > 16 ? upright : upright.scaled(16, 16, Qt::KeepAspectRatio));
            // Top-left must be red and bottom-right blue for either layout; the third point tells
            // them apart: top-right is red only when red is on top, bottom-left only when red is
            // on the left.
            const QColor first = colourAt(shown, 0.25, 0.25), last = colourAt(shown, 0.75, 0.75);
            // A turn the other way would put red at the bottom, so the first point would be blue;
            // the three points together pin the direction as well as whether a turn happened.
            const QColor across =
                colourAt(shown, c.redOnTop ? 0.75 : 0.25, c.redOnTop ? 0.25 : 0.75);
            EXPECT_TRUE(near(first, kRed)) << first.name().toStdString() << " " << shown.width();
            EXPECT_TRUE(near(last, kBlue)) << last.name().toStdString() << " " << shown.width();
            EXPECT_TRUE(near(across, kRed)) << across.name().toStdString() << " " << shown.width();
        }
    }
}

// CIEDE2000 between two sRGB colours.
double deltaE(QColor a, QColor b) {
    // lcms2 needs profiles for both ends: the built-in sRGB profile and a Lab profile with the
    // default white point.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // Converts 8-bit RGB triplets into Lab values held as doubles, the form cmsCIE2000DeltaE
    // takes.
    cmsHTRANSFORM toLab =
        cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    // Both colours go in one buffer so one call converts them as two pixels, filling labs[0] and
    // labs[1].
    const std::uint8_t rgb[6] = {std::uint8_t(a.red()),   std::uint8_t(a.green()),
                                 std::uint8_t(a.blue()),  std::uint8_t(b.red()),
                                 std::uint8_t(b.green()), std::uint8_t(b.blue())};
    cmsCIELab labs[2];
    cmsDoTransform(toLab, rgb, labs, 2);
    // The transform and profiles are freed before the distance is computed; the Lab values are
    // plain structs in labs, so nothing below still uses them.
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    // Weights of 1 for lightness, chroma and hue give the plain CIEDE2000 distance; below 3.0 is
    // taken as the same colour here.
    return cmsCIE2000DeltaE(&labs[0], &labs[1], 1, 1, 1);
}

struct ColourCase {
    const char* what;
    const char* name;
    std::function<bool(const fs::path&, const QImage&)> write;
};

TEST_F(Photos, DisplayP3ColoursComeOutAsTheirSrgbEquals) {
    const QColor srgb(200, 120, 60);
    // p3 holds the Display P3 numbers for the sRGB colour; files tagged as P3 store these numbers,
    // and a right reading must give back srgb.
    const QColor p3 = srgbToDisplayP3(srgb);
    // If the two sets of numbers were close, a decoder that ignored the tag would also pass, so
    // the test first makes sure they differ by more than the limit.
    ASSERT_GT(deltaE(p3, srgb), 3.0) << "the colour must tell the spaces apart";
    const std::string profile = displayP3Profile();
    const ColourCase cases[] = {
        {"HEIC with an ICC profile", "icc.heic",
         [&](const fs::path& f, const QImage& p) {
             return writeHeif(f, p, {.quality = 95, .icc = profile});
         }},
        {"HEIC with nclx primaries", "nclx.heic",
         [](const fs::path& f, const QImage& p) {
             return writeHeif(f, p, {.quality = 95, .nclxPrimaries = 12});
         }},
        {"AVIF with nclx primaries", "nclx.avif",
         [](const fs::path& f, const QImage& p) {
             return writeHeif(f, p, {.av1 = true, .quality = 95, .nclxPrimaries = 12});
         }},
        {"PNG with an iCCP chunk", "p3.png",
         [](const fs::path& f, QImage p) {
             p.setColorSpace(QColorSpace::DisplayP3);
             return writePng(f, p);
         }},
        {"WebP with an ICCP chunk", "p3.webp",
         [&](const fs::path& f, const QImage& p) { return writeWebp(f, {p}, {.icc = profile}); }},
    };
    QImage flat(32, 32, QImage::Format_RGB888);
    // Every pixel holds the P3 numbers, so the centre sample reads one flat colour whatever the
    // format's compression does at edges.
    flat.fill(p3);
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.write(file(c.name), flat));
        const ConvertedPhoto converted = convertToJpeg(file(c.name));
        ASSERT_TRUE(converted.ok()) << converted.error;
        const QColor shown = colourAt(decoded(converted.jpeg), 0.5, 0.5);
        // The converted JPEG must carry the colour as sRGB numbers close to srgb, not the P3
        // numbers it was stored with.
        EXPECT_LT(deltaE(shown, srgb), 3.0) << shown.name().toStdString();
        const Picture preview = decodeForBox(file(c.name), {8, 8});
        // The preview goes through the same colour handling and must meet the same limit at an 8 x
        // 8 box.
        EXPECT_LT(deltaE(colourAt(preview.image, 0.5, 0.5), srgb), 3.0);
    }
}

TEST_F(Photos, TransparencyIsLaidOnWhiteAndAnAnimationGivesItsFirstFrame) {
    // Left 20 columns opaque blue, right 20 fully transparent; laid on white, the right half must
    // turn white, not black.
    QImage halfClear(40, 20, QImage::Format_ARGB32);
    halfClear.fill(Qt::transparent);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            halfClear.setPixelColor(x, y, kBlue);
    // Two opaque frames for the animations; moving.webp starts with red, so only the first frame
    // can give red on both sides.
    QImage red(40, 20, QImage::Format_RGB32), blue = red;
    red.fill(kRed);
    blue.fill(kBlue);
    ASSERT_TRUE(writePng(file("clear.png"), halfClear));
    ASSERT_TRUE(writeWebp(file("clear.webp"), {halfClear}));
    ASSERT_TRUE(writeHeif(file("clear.heic"), halfClear, {}));
    ASSERT_TRUE(writeWebp(file("moving.webp"), {red, blue, blue}));
    // An animation whose first frame is the half-clear one, so it must give blue and white,
    // showing that both rules apply together.
    ASSERT_TRUE(writeWebp(file("moving-clear.webp"), {halfClear, red}));
    struct Case {
        const char* name;
        QColor left, right;
    } cases[] = {
        {"clear.png", kBlue, Qt::white},         {"clear.webp", kBlue, Qt::white},
        {"clear.heic", kBlue, Qt::white},        {"moving.webp", kRed, kRed},
        {"moving-clear.webp", kBlue, Qt::white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConvertedPhoto converted = convertToJpeg(file(c.name));
        ASSERT_TRUE(converted.ok()) << converted.error;
        const QImage shown = decoded(converted.jpeg);
        // The size stays 40 x 20 for every case: no case carries an orientation.
        EXPECT_EQ(shown.size(), QSize(40, 20));
        EXPECT_TRUE(near(colourAt(shown, 0.25, 0.5), c.left));
        EXPECT_TRUE(near(colourAt(shown, 0.75, 0.5), c.right));
    }
}

TEST_F(Photos, ABrokenOrUnreadableFileSaysWhy) {
    // A complete HEIC is written first so that its leading two thirds can be copied as a file cut
    // short.
    ASSERT_TRUE(writeHeif(file("whole.heic"), halvesPicture({64, 32}), {}));
    const std::string whole = testsupport::readFile(file("whole.heic"));
    // Keeps the first two thirds of the bytes; a 3000-byte file, for example, becomes 2000 bytes.
    testsupport::writeFile(file("cut.heic"), whole.substr(0, whole.size() * 2 / 3));
    // Only an image sequence: an ftyp of the sequence brands and a movie box.
    testsupport::writeFile(file("sequence.avif"), std::string("\0\0\0\x1C"
                                                              "ftypavis\0\0\0\0avismsf1iso8",
                                                              28) +
                                                      std::string("\0\0\0\x08moov", 8));
    // Text under a .png name: neither the content nor the extension makes it a picture.
    testsupport::writeFile(file("text.png"), "not a picture");
    struct Case {
        const char* name;
        const char* says;
    } cases[] = {
        {"cut.heic", "途中で切れています"},
        {"sequence.avif", "連続した画像"},
        {"text.png", "画像ファイルとして読み込めません"},
        {"missing.heic", "見つかりません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConvertedPhoto converted = convertToJpeg(file(c.name));
        EXPECT_FALSE(converted.ok());
        // Only a part of the message is looked for, so each case's text must appear somewhere in
        // the error.
        EXPECT_NE(converted.error.find(c.says), std::string::npos) << converted.error;
        const Picture preview = decodeForBox(file(c.name), {100, 100});
        EXPECT_FALSE(preview.ok());
        // Previewing fails with exactly the same message as converting, so the two paths report a
        // broken file alike.
        EXPECT_EQ(preview.error, converted.error);
    }
    // The sequence-only file is still told as HEIF by its content even though it cannot be
    // converted; the refusal comes from reading it, not from telling its format.
    EXPECT_EQ(formatOf(file("sequence.avif")), PictureFormat::heif);
}

TEST_F(Photos, FormatsAreToldByContentAndPicturesAreDecodedForTheirBox) {
    const QImage picture = halvesPicture({640, 480});
    // The extensions lie on purpose: a PNG named .jpg and a JPEG named .heic.
    ASSERT_TRUE(writePng(file("really-a-png.jpg"), picture));
    ASSERT_TRUE(picture.save(QString::fromStdString(file("really-a-jpeg.heic").string()), "JPEG"));
    EXPECT_EQ(formatOf(file("really-a-png.jpg")), PictureFormat::png);
    EXPECT_EQ(formatOf(file("really-a-jpeg.heic")), PictureFormat::jpeg);
    // A PNG is converted to JPEG, while a JPEG is kept as it is.
    EXPECT_TRUE(isConverted(PictureFormat::png));
    EXPECT_FALSE(isConverted(PictureFormat::jpeg));
    for (const char* name : {"really-a-png.jpg", "really-a-jpeg.heic"}) {
        SCOPED_TRACE(name);
        const Picture box = decodeForBox(file(name), {100, 100});
        ASSERT_TRUE(box.ok()) << box.error;
        EXPECT_EQ(box.naturalSize, QSize(640, 480));
        // 640 x 480 fitted into 100 x 100 keeps its 4:3 shape: the width limits it to 100, giving
        // 100 x 75.
        EXPECT_EQ(box.image.size(), QSize(100, 75));
        // An empty box means no fitting, and the picture comes back at its full size.
        const Picture whole = decodeForBox(file(name), QSize());
        EXPECT_EQ(whole.image.size(), QSize(640, 480));
    }
}

// Little-endian fields of RIFF and WebP headers.
std::string le(std::uint32_t value, int bytes) {
    // Writes the low byte first; for example le(0x12345678, 4) gives the bytes 78 56 34 12, and
    // le(16382, 3) gives three bytes.
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += char(value >> (8 * i));
    return out;
}

std::string riff(const std::string& chunks) {
    // The RIFF size counts everything after the size field, which is the four bytes of "WEBP" and
    // the chunks, so 22 bytes of chunks give a size of 26.
    return "RIFF" + le(std::uint32_t(chunks.size() + 4), 4) + "WEBP" + chunks;
}

std::string webpChunk(const char* fourcc, const std::string& body) {
    // An odd-sized body is padded with one zero byte that the chunk's size field does not count,
    // keeping the next chunk at an even offset.
    return fourcc + le(std::uint32_t(body.size()), 4) + body + (body.size() % 2 ? "\0"s : ""s);
}

// 34 bytes: a lossless header claiming 16383 x 16383, and no pixels.
std::string losslessBomb() {
    // Packs width minus 1 into the low 14 bits and height minus 1 into the next 14, so 16382 in
    // each field claims 16383 x 16383.
    const std::uint32_t bits = 16382u | 16382u << 14; // width - 1, height - 1; no alpha
    // 12 bytes of RIFF header, 8 of chunk header and a 14-byte body of 1 + 4 + 9 give the 34 bytes
    // the test checks.
    return riff(webpChunk("VP8L", "\x2f"s + le(bits, 4) + std::string(9, '\0')));
}

// An animation on a 16383 x 16383 canvas whose one frame is a tiny picture.
std::string animationBomb(const std::string& tinyWebp) {
    // Dropping the first 12 bytes removes the tiny file's RIFF header of "RIFF", size and "WEBP",
    // leaving its chunk to use as the frame's data.
    const std::string frame = tinyWebp.substr(12); // its VP8L chunk
    // Flags 0x02 mark the file as animated, followed by a 24-bit canvas width minus 1 and height
    // minus 1, again 16382 each.
    const std::string vp8x = "\x02\0\0\0"s + le(16382, 3) + le(16382, 3);
    // The frame sits at offset 0, 0 and is 1 x 1 (0 stored as size minus 1), lasts 100
    // milliseconds, and has a flags byte of zero.
    const std::string frameHeader = le(0, 3) + le(0, 3) + le(0, 3) + le(0, 3) + le(100, 3) + "\0"s;
    // The ANIM chunk holds a background colour of zero and a loop count of zero, then the one ANMF
    // frame.
    return riff(webpChunk("VP8X", vp8x) + webpChunk("ANIM", le(0, 4) + le(0, 2)) +
                webpChunk("ANMF", frameHeader + frame));
}

// A HEIC whose image spatial extent claims another size than its pixels.
std::string claimingSize(std::string heic, std::uint32_t width, std::uint32_t height) {
    auto be = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    // Every ispe box is rewritten, searching on from four bytes past each match, so no box is left
    // telling the real 64 x 32.
    for (std::size_t at = heic.find("ispe"); at != std::string::npos;
         at = heic.find("ispe", at + 4))
        heic.replace(at + 8, 8, be(width) + be(height));
    return heic;
}

// Pictures whose few bytes claim far more than a photo: refused from their
// header with the picture message, before anything is decoded.
TEST_F(Photos, PicturesThatClaimMoreThanTheBudgetAreRefusedFromTheirHeader) {
    // A real 1 x 1 WebP supplies the frame of the animation bomb, and a real HEIC is the file
    // whose claimed size is changed.
    ASSERT_TRUE(writeWebp(file("tiny.webp"), {halvesPicture({1, 1})}));
    ASSERT_TRUE(writeHeif(file("small.heic"), halvesPicture({64, 32}), {}));
    testsupport::writeFile(file("lossless.webp"), losslessBomb());
    testsupport::writeFile(file("animation.webp"),
                           animationBomb(testsupport::readFile(file("tiny.webp"))));
    testsupport::writeFile(file("claiming.heic"),
                           claimingSize(testsupport::readFile(file("small.heic")), 16383, 16383));
    EXPECT_EQ(testsupport::readFile(file("lossless.webp")).size(), 34u);
    const struct {
        const char* name;
        const char* says;
    } cases[] = {
        {"lossless.webp", "画像が大きすぎます（16383 × 16383 ピクセル）。"},
        {"animation.webp", "画像が大きすぎます（16383 × 16383 ピクセル）。"},
        {"claiming.heic", "画像が大きすぎます（16383 × 16383 ピクセル）。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture preview = decodeForBox(file(c.name), {100, 100});
        EXPECT_FALSE(preview.ok());
        // The whole message must match, including the claimed size, which shows it comes from the
        // header's numbers and not from the pixels.
        EXPECT_EQ(preview.error, c.says);
        const ConvertedPhoto converted = convertToJpeg(file(c.name));
        EXPECT_FALSE(converted.ok());
        EXPECT_EQ(converted.error, c.says);
    }
}

// The files behind those claims: a picture over the cap is refused unread, a
// scan of a PNG stops where the chunks stop making sense, and a WebP is read
// no further than its container says.
TEST_F(Photos, APictureFileIsReadOnlyWithinTheCapAndWhatItsFormatPutsFirst) {
    // Writes only the head and extends the file with zeros to the given size, so a file over the
    // cap costs no real data to make.
    auto sparse = [&](const char* name, const std::string& head, std::uintmax_t size) {
        testsupport::writeFile(file(name), head);
        fs::resize_file(file(name), size);
    };
    const std::string pngSignature = "\x89PNG\r\n\x1A\n";
    sparse("over-cap.png", pngSignature, media::kMaxPictureBytes + 1);
    // 200 << 20 is 200 MiB of zeros after a PNG signature; it must be refused as unreadable once
    // the chunks stop making sense.
    sparse("zeros.png", pngSignature, 200u << 20);
    sparse("over-cap.webp", riff(webpChunk("VP8L", "\x2f"s)), media::kMaxPictureBytes + 1);
    // The RIFF and VP8L chunk both claim close to 4 GiB while the file is 1 MiB, so reading as far
    // as the claim would run past the end; it is refused as broken or cut short.
    sparse("claims-more.webp",
           "RIFF"s + le(0xFFFFFFF0u, 4) + "WEBPVP8L" + le(0xFFFFFFE0u, 4) + "\x2f", 1u << 20);
    ASSERT_TRUE(writePng(file("turned.png"), halvesPicture({64, 32}), 6));
    std::string late = testsupport::readFile(file("turned.png"));
    // The eXIf chunk moved after the pixels, before IEND: no longer among
    // what comes first.
    const std::size_t exif = late.find("eXIf") - 4;
    // 12 more bytes than the data: 4 of length, 4 of type and 4 of CRC.
    std::size_t length = 12;
    for (int i = 0; i < 4; ++i)
        length += std::size_t(std::uint8_t(late[exif + std::size_t(i)])) << (8 * (3 - i));
    const std::string chunk = late.substr(exif, length);
    late.erase(exif, length);
    // The last 12 bytes are the empty IEND chunk, so the moved chunk lands after the pixel data
    // and just before it.
    late.insert(late.size() - 12, chunk);
    testsupport::writeFile(file("late-exif.png"), late);
    const struct {
        const char* name;
        const char* says; // empty: decoded
        QSize natural;
    } cases[] = {
        {"over-cap.png", "画像ファイルが大きすぎます（256 MB まで）。", {}},
        {"over-cap.webp", "画像ファイルが大きすぎます（256 MB まで）。", {}},
        {"zeros.png", "画像ファイルとして読み込めません。", {}},
        {"claims-more.webp", "画像のデータが壊れているか、途中で切れています。", {}},
        {"turned.png", "", {32, 64}},
        {"late-exif.png", "", {64, 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture preview = decodeForBox(file(c.name), {100, 100});
        EXPECT_EQ(preview.error, c.says);
        EXPECT_EQ(preview.naturalSize, c.natural);
    }
    // A file over the cap is not even told by its content, although it starts with a PNG
    // signature.
    EXPECT_EQ(formatOf(file("over-cap.png")), PictureFormat::unknown);
}

// A TIFF header and one directory in either byte order: entries of (tag,
// type, count, value), the value of a short in the first two bytes of its field.
std::string exifDirectory(bool bigEndian,
                          std::initializer_list<std::array<std::uint32_t, 4>> entries) {
    // Writes the value in the directory's byte order, with the high byte first for big-endian.
    auto put = [&](std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += char(value >> (8 * (bigEndian ? bytes - 1 - i : i)));
        return out;
    };
    // The header is the byte-order mark with 42, then the offset 8 of the directory, which starts
    // right after it.
    std::string block = (bigEndian ? "MM\0*"s : "II*\0"s) + put(8, 4) + put(entries.size(), 2);
    for (const auto& e : entries)
        block += put(e[0], 2) + put(e[1], 2) + put(e[2], 4) + put(e[3], 2) + put(0, 2);
    // A next-directory offset of zero ends the chain after this one directory.
    return block + put(0, 4);
}

// A PNG of picture with an eXIf chunk holding exif, right after the header.
void writePngWithExif(const fs::path& file, const QImage& picture, const std::string& exif) {
    ASSERT_TRUE(writePng(file, picture));
    std::string png = testsupport::readFile(file);
    // Inserted after the 8-byte signature and the 25-byte IHDR chunk (4 length, 4 type, 13 data, 4
    // CRC), so the eXIf chunk comes right after the header.
    png.insert(8 + 25, testsupport::pngChunk("eXIf", exif));
    testsupport::writeFile(file, png);
}

// Eight blocks of 8 x 8 pixels, 4 across and 2 down, each its own colour.
QColor blockColour(int bx, int by) {
    // Hues 0, 45 up to 315 in steps of 45 give the eight blocks eight distinct colours.
    return QColor::fromHsv((bx + 4 * by) * 45, 255, 230);
}

QImage blocksPicture() {
    QImage image(32, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            image.setPixelColor(x, y, blockColour(x / 8, y / 8));
    return image;
}

// Every EXIF orientation in both byte orders gives the upright picture: the
// pixel shown at (X, Y) is the stored one the orientation names.
TEST_F(Photos, EveryExifOrientationInEitherByteOrderStandsUpright) {
    const int w = 4, h = 2; // the stored picture, in blocks
    // Maps a block of the shown picture to the stored block it must show; index 0 is empty so an
    // orientation can index the table directly.
    const std::function<QPoint(int, int)> stored[9] = {
        {},
        [](int x, int y) { return QPoint(x, y); },                  // 1: as stored
        [&](int x, int y) { return QPoint(w - 1 - x, y); },         // 2: mirrored
        [&](int x, int y) { return QPoint(w - 1 - x, h - 1 - y); }, // 3: half a turn, no mirror
        [&](int x, int y) { return QPoint(x, h - 1 - y); },         // 4: flipped
        [](int x, int y) { return QPoint(y, x); },                  // 5: transposed
        [&](int x, int y) { return QPoint(y, h - 1 - x); },         // 6: a quarter clockwise
        [&](int x, int y) { return QPoint(w - 1 - y, h - 1 - x); }, // 7: transversed
        [&](int x, int y) { return QPoint(w - 1 - y, x); },         // 8: a quarter anticlockwise
    };
    for (const bool bigEndian : {false, true}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE((bigEndian ? "MM " : "II ") + std::to_string(orientation));
            const fs::path path = file("oriented.png");
            writePngWithExif(
                path, blocksPicture(),
                exifDirectory(bigEndian,
                              {{0x010F, 2, 4, 0}, {0x0112, 3, 1, std::uint32_t(orientation)}}));
            const Picture shown = decodeForBox(path, QSize());
            ASSERT_TRUE(shown.ok()) << shown.error;
            // Orientations 5 to 8 swap width and height, so 32 x 16 is shown as 16 x 32 and the
            // block loops below swap their bounds to 2 across and 4 down.
            const bool sideways = orientation >= 5;
            ASSERT_EQ(shown.image.size(), sideways ? QSize(16, 32) : QSize(32, 16));
            EXPECT_EQ(shown.naturalSize, shown.image.size());
            for (int by = 0; by < (sideways ? w : h); ++by)
                for (int bx = 0; bx < (sideways ? h : w); ++bx) {
                    const QPoint from = stored[orientation](bx, by);
                    // Sampling each block's centre keeps the check away from block edges; for
                    // orientation 6, shown block (1, 0) must hold stored block (0, 0).
                    EXPECT_EQ(shown.image.pixel(bx * 8 + 4, by * 8 + 4),
                              blockColour(from.x(), from.y()).rgb())
                        << "block " << bx << "," << by;
                }
        }
    }
}

// The block is all there is: a directory that claims more entries than the
// block holds is read no further, even where the bytes after it would give
// an orientation.
TEST(Exif, ADirectoryIsReadNoFurtherThanTheBlock) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        const std::string whole = exifDirectory(bigEndian, {{0x010F, 2, 4, 0}, {0x0112, 3, 1, 6}});
        ASSERT_EQ(exifOrientation(whole), 6);
        // The 8-byte header, 2-byte count and one 12-byte entry end at byte 22.
        const std::size_t firstEntryEnds = 8 + 2 + 12;
        const struct {
            const char* what;
            std::string_view block;
        } cases[] = {
            {"cut after the first entry", std::string_view(whole).substr(0, firstEntryEnds)},
            {"cut inside the orientation entry",
             std::string_view(whole).substr(0, firstEntryEnds + 10)},
            {"cut inside the entry count", std::string_view(whole).substr(0, 9)},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(exifOrientation(c.block), 1);
        }
        std::string far = whole;
        // Changes only the low byte of the directory offset in either byte order, making it 0x70,
        // that is 112, past the 38-byte block.
        far[bigEndian ? 7 : 4] = char(0x70); // the directory past the end
        // A directory offset beyond the block gives the default orientation 1, not a read past the
        // end.
        EXPECT_EQ(exifOrientation(far), 1);
    }
}

// A sideways photo is fitted into the box as it will be shown: stored 64 x 32
// and turned, it is 32 x 64, so a wide box takes it by its height.
TEST_F(Photos, ASidewaysPhotoIsFittedIntoTheBoxAsShown) {
    const QImage picture = halvesPicture({64, 32});
    ASSERT_TRUE(writePng(file("turned.png"), picture, 6));
    // Orientation 8 turns the other way, but either quarter turn makes the natural size 32 x 64.
    ASSERT_TRUE(writeWebp(file("turned.webp"), {picture}, {.exifOrientation = 8}));
    ASSERT_TRUE(writeHeif(file("turned.heic"), picture, {.orientation = 6}));
    for (const char* name : {"turned.png", "turned.webp", "turned.heic"}) {
        SCOPED_TRACE(name);
        for (const QSize box : {QSize(40, 20), QSize(20, 100)}) {
            const Picture shown = decodeForBox(file(name), box);
            ASSERT_TRUE(shown.ok()) << shown.error;
            EXPECT_EQ(shown.naturalSize, QSize(32, 64));
            // 32 x 64 fitted into 40 x 20 is limited by the height to 10 x 20; into 20 x 100 it is
            // limited by the width to 20 x 40.
            EXPECT_EQ(shown.image.size(), box.width() == 40 ? QSize(10, 20) : QSize(20, 40));
        }
    }
}

// Half-transparent colour laid on white is the blend of the two, in every
// format that carries transparency, converted or previewed.
TEST_F(Photos, AHalfTransparentColourOnWhiteIsTheirBlendNotDarker) {
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(QColor(0, 0, 200, 128));
    // Alpha 128 of blue 200 on white: red and green are 255 × 127 / 255 = 127 and blue is 200 ×
    // 128 / 255 + 127, about 227.
    const QColor blend(127, 127, 227);
    ASSERT_TRUE(writePng(file("half.png"), picture));
    ASSERT_TRUE(writeWebp(file("half.webp"), {picture}));
    ASSERT_TRUE(writeWebp(file("half-moving.webp"), {picture, picture}));
    // Lossless, so HEIC compression cannot move the colour beyond the tolerance of 6.
    ASSERT_TRUE(writeHeif(file("half.heic"), picture, {.lossless = true}));
    // The same colour with its channels already multiplied by alpha; laying it on white must not
    // multiply them a second time.
    const QImage premultiplied = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (const char* name : {"half.png", "half.webp", "half-moving.webp", "half.heic"}) {
        SCOPED_TRACE(name);
        const ConvertedPhoto converted = convertToJpeg(file(name));
        ASSERT_TRUE(converted.ok()) << converted.error;
        const Picture preview = decodeForBox(file(name), {8, 8});
        ASSERT_TRUE(preview.ok()) << preview.error;
        for (const QColor shown :
             {colourAt(decoded(converted.jpeg), 0.5, 0.5), colourAt(preview.image, 0.5, 0.5)}) {
            EXPECT_LE(std::abs(shown.red() - blend.red()), 6) << shown.name().toStdString();
            EXPECT_LE(std::abs(shown.blue() - blend.blue()), 6) << shown.name().toStdString();
        }
    }
    const QColor fromPremultiplied =
        decoded(encodeLowestQuality(premultiplied).bytes).pixelColor(16, 16);
    EXPECT_LE(std::abs(fromPremultiplied.red() - blend.red()), 6);
    EXPECT_LE(std::abs(fromPremultiplied.blue() - blend.blue()), 6);
}

} // namespace
} // namespace photos::test
