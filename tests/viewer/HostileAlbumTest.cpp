// Albums from elsewhere, broken or made to hurt, through the real album window:
// what the user is told, what is still shown, and that nothing crashes, hangs
// or takes memory without bound. The tunes and sounds of hostile files go
// through the real media backend on SDL's file-backed audio driver.
#include "media/Media.h"
#include "samplemedia/SampleSounds.h"
#include "tests/support/DiskAudio.h"
#include "tests/viewer/ViewerFixture.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <thread>

namespace viewer::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Bytes from a fixed seed: the same noise on every machine.
std::string noise(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

std::string pictureBytes(QSize size, QColor colour, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

// A small JPEG whose frame header claims 60000 x 60000 pixels.
std::string giantJpeg() {
    std::string bytes = pictureBytes({64, 64}, Qt::red, "JPEG");
    const std::size_t sof = bytes.find("\xFF\xC0"s);
    if (sof == std::string::npos) throw std::runtime_error("no baseline frame header");
    // FF C0, length (2), precision (1), height (2), width (2)
    for (std::size_t at : {sof + 5, sof + 7}) {
        bytes[at] = char(0xEA); // 60000 = 0xEA60
        bytes[at + 1] = char(0x60);
    }
    return bytes;
}

// A 1 x 1 lossless WebP: a real picture, of a kind the viewer does not read.
const std::string kWebp =
    "RIFF\x1a\0\0\0WEBPVP8L\x0d\0\0\0\x2f\0\0\0\x10\x07\x10\x11\x11\x88\x88\xfe\x07\0"s;

// A 16-bit PCM mono WAV header followed by the samples given; claims is the
// size the data chunk says it has.
std::string waveBytes(std::uint32_t rate, std::uint32_t claims, const std::string& samples) {
    auto le32 = [](std::uint32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i)
            s[i] = char(v >> (8 * i));
        return s;
    };
    auto le16 = [](std::uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    return "RIFF" + le32(36 + claims) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(rate) +
           le32(rate * 2) + le16(2) + le16(16) + "data" + le32(claims) + samples;
}

// The pages around a hostile one: page 1 and page 3 each show a picture and a text.
std::vector<Page> around(const Page& hostile) {
    return {{"1.png", "", "", {"一"}}, hostile, {"3.png", "", "", {"三"}}};
}
void writeGoodPictures(const AlbumFolder& folder) {
    folder.writePicture("1.png", {64, 48}, Qt::red);
    folder.writePicture("3.png", {48, 64}, Qt::blue);
}

enum class Frame { empty, picture, notice };

Frame frameShows(ALBUM& album) {
    const bool picture = album.Image1->isVisibleTo(&album) && album.Image1->hasPicture();
    const bool notice = album.pictureNotice()->isVisibleTo(&album);
    if (picture && !notice) return Frame::picture;
    if (notice && !picture) return Frame::notice;
    if (!picture && !notice) return Frame::empty;
    ADD_FAILURE() << "a picture and the notice at once";
    return Frame::empty;
}

const char* frameName(Frame f) {
    return f == Frame::picture ? "picture" : f == Frame::notice ? "notice" : "empty";
}

// Every file a command names lies inside "sozai", by a plain name.
void expectOnlyInsideSozai(const std::vector<std::string>& calls, const std::string& sozai) {
    for (const std::string& call : calls) {
        std::string path;
        if (call.rfind("open \"", 0) == 0)
            path = call.substr(6, call.rfind("\" Alias ongaku") - 6);
        else if (call.rfind("sndPlaySound(\"", 0) == 0)
            path = call.substr(14, call.rfind("\", 3)") - 14);
        else
            continue;
        ASSERT_EQ(path.rfind(sozai, 0), 0u) << call.substr(0, 300);
        const std::string name = path.substr(sozai.size());
        EXPECT_EQ(name.find('/'), std::string::npos) << call.substr(0, 300);
        EXPECT_EQ(name.find('\0'), std::string::npos) << call.substr(0, 300);
        EXPECT_NE(name, "..");
    }
}

// Steps once round the whole album, pressing both play buttons on every page.
void stepRound(ViewerRun& run) {
    const int pages = std::max<int>(run.album().state().pageCount, 1);
    for (int step = 0; step < pages; ++step) {
        QTest::mouseClick(run.album().Command1, Qt::LeftButton);
        QTest::mouseClick(run.album().Command3, Qt::LeftButton);
        run.clickNext();
    }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true; // its shadow and quarantine make resident memory no measure
#else
constexpr bool kSanitized = false;
#endif

// A line of /proc/self/status in kB ("VmHWM", "VmRSS").
long statusKB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

// Set in a run that is measured as a whole, from outside.
constexpr const char* kWholeRun = "ALBUM_HOSTILE_WHOLE_RUN";

// The growth of resident memory from its construction to the peak since.
class PeakGrowth {
  public:
    PeakGrowth() : measuring_(!std::getenv(kWholeRun)) {
        if (measuring_) std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts here
        start_ = statusKB("VmRSS");
    }
    bool measuring() const { return measuring_; }
    long megabytes() const { return (statusKB("VmHWM") - start_) / 1024; }

  private:
    bool measuring_;
    long start_;
};

// What a case may take: the album file a few times over (its bytes, the
// decoded table and the window's copy), and room for pictures and the window.
long allowedMegabytes(const AlbumFolder& folder) {
    std::error_code ec;
    const auto file = folder.dir() / "data.pgb";
    const auto size = fs::is_regular_file(file, ec) ? fs::file_size(file, ec) : 0;
    return 64 + 4 * static_cast<long>(size >> 20);
}

struct Case {
    const char* name;
    std::function<void(const AlbumFolder&)> make;
    const char* message; // a piece of the one message box; nullptr: no box
    int pageCount;
    int page;                    // the page looked at
    Frame frame;                 // what its frame shows
    std::optional<QString> text; // what its text box shows; nullopt: not looked at
    bool pictureAfter = false;   // the next page shows its picture
};

std::string block(const std::string& image, const std::string& music, const std::string& sound,
                  const std::string& count, const std::vector<std::string>& lines) {
    std::string bytes = image + "\r\n" + music + "\r\n" + sound + "\r\n" + count + "\r\n";
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

// Writes a file of size bytes of one character without holding it all twice.
void writeRepeated(const fs::path& file, const std::string& head, char c, std::size_t size,
                   const std::string& tail) {
    std::ofstream out(file, std::ios::binary);
    out << head;
    const std::string chunk(1 << 20, c);
    for (std::size_t left = size; left > 0;) {
        const std::size_t n = std::min(left, chunk.size());
        out.write(chunk.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
    out << tail;
}

constexpr std::size_t k50MB = 50u << 20;

std::vector<Case> albumFileCases() {
    const QString one = QStringLiteral("一\n");
    std::string pages150;
    for (int p = 1; p <= 150; ++p)
        pages150 += albumBytes({{"", "", "", {"page " + std::to_string(p)}}});
    const std::string good = albumBytes({{"1.png", "", "", {"一"}}});
    const std::string goodLast = albumBytes({{"3.png", "", "", {"三"}}});
    return {
        {"emptyFile", [](const AlbumFolder& f) { f.writeAlbumBytes(""); }, nullptr, 0, 1,
         Frame::empty, QString()},
        // Noise has a CR every 256 bytes or so: 65 pages of nonsense, then the end
        // inside a page. Page 1's picture name is nonsense too.
        {"binaryNoise", [](const AlbumFolder& f) { f.writeAlbumBytes(noise(64 << 10, 8)); },
         "途中で終わって", 65, 1, Frame::notice, std::nullopt},
        {"fiftyMegabyteSingleLine",
         [](const AlbumFolder& f) { writeRepeated(f.dir() / "data.pgb", "", 'a', k50MB, ""); },
         "途中で終わって", 0, 1, Frame::empty, QString()},
        {"fiftyMegabytePictureName",
         [goodLast](const AlbumFolder& f) {
             writeGoodPictures(f);
             writeRepeated(f.dir() / "data.pgb", "", 'a', k50MB,
                           "\r\n\r\n\r\n1\r\n\x93\xF1\r\n" + goodLast);
         },
         nullptr, 2, 1, Frame::notice, QStringLiteral("二\n"), true},
        {"fiftyMegabyteTextLine",
         [goodLast](const AlbumFolder& f) {
             writeGoodPictures(f);
             writeRepeated(f.dir() / "data.pgb", "\r\n\r\n\r\n1\r\n", 'a', k50MB,
                           "\r\n" + goodLast);
         },
         nullptr, 2, 1, Frame::empty, QString(100, 'a'), true},
        {"seventyMegabytes",
         [](const AlbumFolder& f) { writeRepeated(f.dir() / "data.pgb", "", '\n', 70u << 20, ""); },
         "大きすぎて", 0, 1, Frame::empty, QString()},
        {"pipeInsteadOfAFile",
         [](const AlbumFolder& f) { ::mkfifo((f.dir() / "data.pgb").c_str(), 0600); },
         "読み込めません", 0, 1, Frame::empty, QString()},
        {"linkToAnEndlessDevice",
         [](const AlbumFolder& f) { fs::create_symlink("/dev/zero", f.dir() / "data.pgb"); },
         "読み込めません", 0, 1, Frame::empty, QString()},
        {"countOfTwoBillion",
         [good](const AlbumFolder& f) {
             writeGoodPictures(f);
             f.writeAlbumBytes(good + block("", "", "", "2000000000", {"a", "b", "c"}));
         },
         "途中で終わって", 1, 1, Frame::picture, one},
        {"hundredAndFiftyPages", [pages150](const AlbumFolder& f) { f.writeAlbumBytes(pages150); },
         "多すぎます", 101, 1, Frame::empty, QStringLiteral("page 1\n")},
        {"endsInsideABlock",
         [good](const AlbumFolder& f) {
             writeGoodPictures(f);
             f.writeAlbumBytes(good + "3.png\r\n1.mid\r\n");
         },
         "途中で終わって", 1, 1, Frame::picture, one},
        {"notCp932",
         [](const AlbumFolder& f) {
             // 0x80 and 0xA0 are no characters, 0x81 0x20 a lead byte without its
             // trail, 0xFF nothing at all; 海 (0x8A 0x43) around them survives.
             f.writeAlbumBytes(block("\x80\xFF.png", "\x81", "", "2",
                                     {"\x8A\x43\x80\xA0\x8A\x43", "\x81 \xFF\x8A\x43"}));
         },
         nullptr, 1, 1, Frame::notice, QStringLiteral("海\uFFFD\uFFFD海\n\uFFFD \uFFFD海\n")},
    };
}

// Page 2 of three carries the bad name in its picture, tune and sound fields.
std::vector<Case> nameCases() {
    struct Name {
        const char* name;
        std::string value;
    };
    std::string japanese300;
    for (int i = 0; i < 300; ++i)
        japanese300 += "\x8A\x43"; // 海
    const Name names[] = {
        {"parentFolder", "../1.png"},
        {"absolutePath", ""}, // the folder's own picture, by its absolute path
        {"doubleQuote", "a\" Alias roku.png"},
        {"nul", "1.png\0.png"s},
        {"threeHundredCharacters", std::string(300, 'x') + ".png"},
        {"threeHundredJapaneseCharacters", japanese300},
    };
    std::vector<Case> cases;
    for (const Name& n : names) {
        std::string value = n.value;
        cases.push_back({n.name,
                         [value](const AlbumFolder& f) {
                             writeGoodPictures(f);
                             // A picture that the bad name would reach if it were followed.
                             QImage(8, 8, QImage::Format_RGB32)
                                 .save(QString::fromStdString((f.dir() / "1.png").string()));
                             const std::string name =
                                 value.empty() ? f.albumDir() + "sozai/1.png" : value;
                             std::string bytes = albumBytes({{"1.png", "", "", {"一"}}});
                             bytes += block(name, name, name, "1", {"\x93\xF1"}); // 二
                             bytes += albumBytes({{"3.png", "", "", {"三"}}});
                             f.writeAlbumBytes(bytes);
                         },
                         nullptr, 3, 2, Frame::notice, QStringLiteral("二\n"), true});
    }
    return cases;
}

// Page 2 of three shows the picture file "2.jpg".
std::vector<Case> pictureCases() {
    struct Picture {
        const char* name;
        std::function<void(const fs::path&)> make;
        Frame frame;
    };
    auto bytes = [](std::function<std::string()> content) {
        return
            [content](const fs::path& file) { std::ofstream(file, std::ios::binary) << content(); };
    };
    // Noise compresses badly, so half of the file is half of the picture.
    auto detailed = [](const char* format) {
        QImage image(256, 192, QImage::Format_RGB32);
        const std::string random = noise(256 * 192 * 4, 5);
        std::memcpy(image.bits(), random.data(), random.size());
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return out.left(out.size() / 2).toStdString();
    };
    const Picture pictures[] = {
        {"emptyPicture", bytes([] { return ""s; }), Frame::notice},
        {"truncatedPng", bytes([=] { return detailed("PNG"); }), Frame::notice},
        {"truncatedJpeg", bytes([=] { return detailed("JPEG"); }), Frame::picture},
        {"pngUnderJpgName", bytes([] {
             return pictureBytes({64, 48}, Qt::green, "PNG");
         }),
         Frame::picture},
        {"webpUnderJpgName", bytes([] { return kWebp; }), Frame::notice},
        {"jpegClaiming60000x60000", bytes(giantJpeg), Frame::notice},
        {"pipe", [](const fs::path& file) { ::mkfifo(file.c_str(), 0600); }, Frame::notice},
        {"linkToAnEndlessDevice",
         [](const fs::path& file) { fs::create_symlink("/dev/zero", file); }, Frame::notice},
        {"folder", [](const fs::path& file) { fs::create_directory(file); }, Frame::notice},
    };
    std::vector<Case> cases;
    for (const Picture& p : pictures) {
        auto make = p.make;
        cases.push_back({p.name,
                         [make](const AlbumFolder& f) {
                             writeGoodPictures(f);
                             make(f.dir() / "sozai" / "2.jpg");
                             f.writeAlbum(around({"2.jpg", "", "", {"二"}}));
                         },
                         nullptr, 3, 2, p.frame, QStringLiteral("二\n"), true});
    }
    return cases;
}

void runCaseIn(const Case& c, const AlbumFolder& folder);

void runCase(const Case& c) {
    SCOPED_TRACE(c.name);
    AlbumFolder folder;
    c.make(folder);
    const PeakGrowth memory;
    runCaseIn(c, folder);
    if (!kSanitized && memory.measuring()) {
        EXPECT_LE(memory.megabytes(), allowedMegabytes(folder));
    }
}

void runCaseIn(const Case& c, const AlbumFolder& folder) {
    ViewerRun run(folder.dir());
    ASSERT_TRUE(run.open());

    // What the user is told.
    if (c.message) {
        ASSERT_EQ(run.messages.size(), 1u);
        EXPECT_TRUE(
            run.messages[0].contains(QString::fromStdString(folder.albumDir() + "data.pgb")));
        EXPECT_TRUE(run.messages[0].contains(QString::fromUtf8(c.message)))
            << run.messages[0].toStdString();
    } else {
        EXPECT_TRUE(run.messages.empty()) << run.messages[0].toStdString();
    }
    EXPECT_EQ(run.album().state().pageCount, c.pageCount);

    // What is still shown.
    for (int p = 1; p < c.page; ++p)
        run.clickNext();
    ALBUM& album = run.album();
    EXPECT_EQ(frameShows(album), c.frame)
        << "shows " << frameName(frameShows(album)) << ", expected " << frameName(c.frame);
    if (c.frame == Frame::notice) {
        EXPECT_TRUE(album.pictureNotice()->text().startsWith(QStringLiteral("画像ファイル「")));
        EXPECT_LE(album.pictureNotice()->text().size(), 100);
    }
    if (c.text) {
        EXPECT_EQ(album.Text1->toPlainText().left(100), c.text->left(100));
    }
    EXPECT_LE(album.Text1->toPlainText().size(), 32768);
    if (c.pictureAfter) {
        run.clickNext();
        EXPECT_EQ(frameShows(album), Frame::picture) << "the page after it";
    }

    // Round the album twice with every button: nothing leaves "sozai", nothing
    // more is said, the window stays.
    stepRound(run);
    stepRound(run);
    expectOnlyInsideSozai(run.take(), folder.sozai());
    EXPECT_EQ(run.messages.size(), c.message ? 1u : 0u);
    EXPECT_TRUE(run.open());
    run.close();
}

TEST(HostileAlbum, BrokenAlbumFilesAreReportedAndWhatWasReadIsShown) {
    for (const Case& c : albumFileCases())
        runCase(c);
}

TEST(HostileAlbum, BadMediaNamesNeverLeaveSozai) {
    for (const Case& c : nameCases())
        runCase(c);
}

TEST(HostileAlbum, PictureThatCannotBeShownGetsTheNoticeAndTheAlbumGoesOn) {
    // The viewer reads the formats Qt itself reads; WebP comes only with an extra plugin.
    ASSERT_FALSE(QImageReader::supportedImageFormats().contains("webp"))
        << "a WebP reader is installed (qt6-image-formats-plugins); the WebP case means nothing";
    for (const Case& c : pictureCases())
        runCase(c);
}

// The real backend, passing each result on and keeping it: the window ignores
// results, the test reads them.
class ResultLog : public media::MediaPort {
  public:
    explicit ResultLog(media::MediaPort& real) : real_(real) {}
    media::Result mciSendString(std::string_view command) override {
        return keep(std::string(command), real_.mciSendString(command));
    }
    media::Result sndPlaySound(std::optional<std::string_view> path, unsigned flags) override {
        return keep(media::RecordingMedia::soundCall(path, flags), real_.sndPlaySound(path, flags));
    }
    // The result of the last call that starts with prefix.
    std::optional<media::Result> last(const std::string& prefix) const {
        for (auto it = results_.rbegin(); it != results_.rend(); ++it)
            if (it->first.rfind(prefix, 0) == 0) return it->second;
        return std::nullopt;
    }

  private:
    media::Result keep(std::string call, media::Result result) {
        results_.emplace_back(std::move(call), result);
        return result;
    }
    media::MediaPort& real_;
    std::vector<std::pair<std::string, media::Result>> results_;
};

// Broken tunes and sounds through the album window over the real backend on
// the file-backed audio driver: each fails or plays what it holds, quietly,
// and a good tune after them still sounds.
TEST(HostileAlbum, BrokenTunesAndSoundsFailQuietlyAndTheNextTuneSounds) {
    const std::string header = "MThd\0\0\0\x06\0\0\0\x01\0\x60"s;
    std::string tone;
    for (int i = 0; i < 8820; ++i) // 0.2 s of 1 kHz, 16-bit
        tone += i % 44 < 22 ? "\x40\x1f"s : "\xc0\xe0"s;
    struct Media {
        const char* name;
        std::string midi;
        int tune; // the result of opening it
        std::string wave;
        int sound; // the result of playing it
    };
    const Media cases[] = {
        {"empty", "", media::WrongFileType, "", media::WrongFileType},
        {"randomBytes", noise(4000, 1), media::WrongFileType, noise(4000, 2), media::WrongFileType},
        {"cutShort", header + "MTrk\0\0\0\x28\0\x90\x3c\x64\x60"s, media::Done,
         waveBytes(44100, 10 * tone.size(), tone), media::Done},
        {"claimsGigabytes", header + "MTrk\x7f\xff\xff\xff\0\x90\x3c\x64"s, media::Done,
         waveBytes(44100, 0xFFFFFFD0, tone), media::Done},
        // A tune of noise after its header; a sound at 1 Hz: half a minute of resampling.
        {"nonsenseInAGoodHeader", header + noise(4000, 3), media::Done,
         waveBytes(1, 100000, std::string(100000, '\x10')), media::WrongFileType},
    };
    AlbumFolder folder;
    std::vector<Page> pages;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string n = std::to_string(i + 1);
        folder.writeMedia(n + ".mid", cases[i].midi);
        folder.writeMedia(n + ".wav", cases[i].wave);
        pages.push_back({"", n + ".mid", n + ".wav", {cases[i].name}});
    }
    std::vector<int> keys;
    for (int i = 0; i < 40; ++i)
        keys.push_back(69);
    ASSERT_TRUE(samplemedia::writeTestMidi(folder.dir() / "sozai" / "good.mid", keys, 20.0, 73));
    pages.push_back({"", "good.mid", "", {"good"}});
    folder.writeAlbum(pages);

    testsupport::DiskAudio disk(folder.dir() / "out.raw");
    const std::unique_ptr<media::MediaPort> real = media::makeSdlMedia();
    ResultLog log(*real);
    ViewerRun run(folder.dir(), {}, &log);
    for (const Media& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run.album().Text1->toPlainText(), QString::fromUtf8(c.name) + "\n");
        const auto opened = log.last("open ");
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->code, c.tune) << opened->reason;
        QTest::mouseClick(run.album().Command3, Qt::LeftButton);
        const auto played = log.last("sndPlaySound(\"");
        ASSERT_TRUE(played);
        EXPECT_EQ(played->code, c.sound) << played->reason;
        QTest::mouseClick(run.album().Command4, Qt::LeftButton);
        run.clickNext();
    }
    EXPECT_EQ(run.album().Text1->toPlainText(), QStringLiteral("good\n"));
    ASSERT_TRUE(log.last("open ") && log.last("open ")->ok());
    const std::size_t from = disk.framesWritten();
    const auto heard = disk.waitFor(
        [](const testsupport::Pcm& pcm) {
            return pcm.frames() > 4410 &&
                   testsupport::toneLevel(pcm, 440, pcm.frames() - 4410, 4410) > 0.002;
        },
        from);
    EXPECT_TRUE(heard) << "the good tune after the broken ones was not heard";
    EXPECT_TRUE(run.messages.empty());
    run.close();
}

// The cases above once more in a child process with its address space capped
// and a deadline: an allocation that fails there must not crash, and a case
// that hangs is killed and reported.
TEST(HostileAlbumLimits, CasesRunUnderACappedAddressSpaceWithinADeadline) {
    if (kSanitized) GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space";
    constexpr rlim_t kAddressSpace = rlim_t(3) << 30;
    constexpr auto kDeadline = std::chrono::seconds(120);
    constexpr long kPeakMegabytes = 512; // the largest album file is 70 MB

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=HostileAlbum.*";
    const fs::path output = fs::temp_directory_path() / ("hostile-" + std::to_string(::getpid()));
    std::vector<char*> argv{const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()),
                            nullptr};
    std::string whole = kWholeRun + "=1"s;
    std::vector<char*> env{whole.data()};
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    env.push_back(nullptr);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(out, 0);

    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit cap{kAddressSpace, kAddressSpace};
        ::setrlimit(RLIMIT_AS, &cap);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execve(argv[0], argv.data(), env.data());
        ::_exit(127);
    }
    ::close(out);
    ASSERT_GT(child, 0);

    int status = 0;
    rusage usage{};
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    bool hung = false;
    while (::wait4(child, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::wait4(child, &status, 0, &usage);
            hung = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream log(output);
    const std::string said{std::istreambuf_iterator<char>(log), {}};
    fs::remove(output);
    EXPECT_FALSE(hung) << "killed after " << kDeadline.count() << " s\n" << said;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : "exit") << "\n"
        << said;
    std::cout << "hostile cases: peak resident " << usage.ru_maxrss / 1024 << " MB\n";
    EXPECT_LE(usage.ru_maxrss / 1024, kPeakMegabytes);
}

} // namespace
} // namespace viewer::test
