/*
 * Tests the media file helpers by their results on small inputs: telling MIDI and WAV content
 * apart by their leading bytes, finding sounds and soundfonts on disk, reading a WAV's length in
 * seconds, and admitting files by kind and size cap. It also tests the recording double that logs
 * calls as strings. The SoundLookup fixture builds an empty tree for each test, with a current
 * folder and a program folder whose name has a blank, and removes it afterwards. The WAV and
 * admission tests write scratch files into the temp folder and delete them when they finish.
 */
#include "media/MediaFiles.h"
#include "media/RecordingMedia.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Copies the string byte by byte. The inputs are built with the s suffix, so embedded NUL bytes
// stay part of the data instead of ending the literal.
std::vector<unsigned char> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(MediaFiles, KindComesFromTheFirstBytes) {
    // A MIDI is recognised by its four-byte tag, so three bytes are too few. A RIFF container
    // holding another form type is no MIDI either.
    EXPECT_TRUE(media::isMidiData(bytes("MThd\0\0\0\6"s)));
    EXPECT_FALSE(media::isMidiData(bytes("MTh"s)));
    EXPECT_FALSE(media::isMidiData(bytes("RIFF....RMID"s)));

    // A WAV needs RIFF and then the WAVE form type at bytes 8 to 11. Other RIFF forms, other
    // containers and data cut off before those four bytes all fail.
    EXPECT_TRUE(media::isWaveData(bytes("RIFF\x24\0\0\0WAVEfmt "s)));
    EXPECT_FALSE(media::isWaveData(bytes("RIFF\x24\0\0\0AVI LIST"s)));
    EXPECT_FALSE(media::isWaveData(bytes("OggS\0\2\0\0\0\0\0\0"s)));
    EXPECT_FALSE(media::isWaveData(bytes("MThd\0\0\0\6\0\0\0\1"s)));
    EXPECT_FALSE(media::isWaveData(bytes("RIFF\0\0\0\0WAV"s)));
}

class SoundLookup : public testing::Test {
  protected:
    void SetUp() override {
        // The name joins the process id and the test name, so concurrent runs and sibling tests
        // get separate trees. remove_all first clears anything an earlier crashed run left behind.
        root = fs::temp_directory_path() /
               ("media-lookup-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        here = root / "current";
        program = root / "program dir";
        fs::remove_all(root);
        fs::create_directories(here);
        fs::create_directories(program);
    }
    void TearDown() override { fs::remove_all(root); }
    // The temporary stream writes one byte and closes at the end of the statement, so the file
    // exists and holds content before the lookup runs.
    static void touch(const fs::path& file) { std::ofstream(file) << "x"; }

    fs::path root;
    fs::path here;
    fs::path program;
};

// Both folders hold the bare name, and the current folder wins.
TEST_F(SoundLookup, BareNameIsFoundInTheCurrentDirectoryFirst) {
    touch(here / "Beep.wav");
    touch(program / "Beep.wav");
    EXPECT_EQ(media::findSoundFile("Beep.wav", here, program), here / "Beep.wav");
}

TEST_F(SoundLookup, BareNameFallsBackToTheProgramsFolder) {
    touch(program / "Beep.wav");
    EXPECT_EQ(media::findSoundFile("Beep.wav", here, program), program / "Beep.wav");
}

TEST_F(SoundLookup, PathWithAFolderIsTakenAsItIs) {
    // Both folders get a sub folder, so the two lookups below differ only in which folder holds
    // a.wav.
    fs::create_directories(here / "sub");
    fs::create_directories(program / "sub");
    touch(program / "sub" / "a.wav");
    // Only bare names are looked for beside the program.
    EXPECT_EQ(media::findSoundFile((root / "current" / "sub" / "a.wav").string(), here, program),
              std::nullopt);
    // Once the file exists at the given path itself, that path comes back unchanged.
    touch(here / "sub" / "a.wav");
    EXPECT_EQ(media::findSoundFile((here / "sub" / "a.wav").string(), here, program),
              here / "sub" / "a.wav");
}

TEST_F(SoundLookup, MissingFilesAndFoldersAreNotFound) {
    fs::create_directories(here / "Beep.wav"); // a folder of that name is no sound
    EXPECT_EQ(media::findSoundFile("Beep.wav", here, program), std::nullopt);
    // An empty name finds nothing.
    EXPECT_EQ(media::findSoundFile("", here, program), std::nullopt);
}

TEST_F(SoundLookup, SoundFontIsTheFirstCandidateThatExists) {
    // The first candidate is never created, and c.sf2 is created before b.sf2. Because b.sf2 still
    // wins, the order of the list decides, not the order of creation.
    const std::vector<fs::path> candidates{root / "none.sf2", program / "b.sf2", here / "c.sf2"};
    EXPECT_EQ(media::findSoundFont(candidates), std::nullopt);
    touch(here / "c.sf2");
    touch(program / "b.sf2");
    EXPECT_EQ(media::findSoundFont(candidates), program / "b.sf2");
}

TEST(RecordingMediaDouble, KeepsEveryCallInOrderExactlyAsSent) {
    // The double turns each call into one string. MCI commands are kept verbatim, including
    // blanks, quotes and non-ASCII text. Sounds are written as sndPlaySound with the quoted name
    // or null, plus the flags. take returns the list and empties it, as calls() then confirms.
    media::RecordingMedia port;
    port.mciSendString("open \"/a b/1.mid\" Alias ongaku");
    port.sndPlaySound("Beep.wav", 2);
    port.sndPlaySound(std::nullopt, 2);
    port.mciSendString("save roku /x y/録音.wav");
    EXPECT_EQ(port.take(), (std::vector<std::string>{
                               "open \"/a b/1.mid\" Alias ongaku", "sndPlaySound(\"Beep.wav\", 2)",
                               "sndPlaySound(null, 2)", "save roku /x y/録音.wav"}));
    EXPECT_TRUE(port.calls().empty());
}

} // namespace

namespace {

// A 16-bit PCM WAV header and data chunk claiming dataBytes, holding held bytes.
std::string waveFile(std::uint32_t rate, std::uint16_t channels, std::uint32_t dataBytes,
                     std::uint32_t held) {
    // Encodes the low n bytes of v, least significant first. The char conversion keeps only the
    // low eight bits of each shift.
    auto le = [](std::uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += char(v >> (8 * i));
        return s;
    };
    // The RIFF size is 36 plus dataBytes: the WAVE tag, the fmt chunk and the data chunk header.
    // For 16-bit samples the byte rate is rate times channels times 2, and the block align is
    // channels times 2. held can be smaller than dataBytes to model a truncated copy.
    return "RIFF" + le(36 + dataBytes, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(channels, 2) +
           le(rate, 4) + le(rate * channels * 2, 4) + le(channels * 2, 2) + le(16, 2) + "data" +
           le(dataBytes, 4) + std::string(held, '\0');
}

// The length is bytes divided by byte rate. For 8000 Hz mono that rate is 16000 bytes a second, so
// 16000 bytes give 1.0. Stereo 44100 Hz is 176400 bytes a second, so 529200 bytes give 3.0. A
// header claiming 1000000 bytes over 8000 held gives 8000 / 16000 = 0.5.
TEST(MediaFiles, WaveSecondsComeFromTheHeadersAndWhatTheFileHolds) {
    const fs::path file = fs::temp_directory_path() / ("wave-" + std::to_string(getpid()));
    const struct {
        std::string bytes;
        std::optional<double> seconds;
    } cases[] = {
        {waveFile(8000, 1, 16000, 16000), 1.0},
        {waveFile(44100, 2, 44100 * 4 * 3, 44100 * 4 * 3), 3.0},
        {waveFile(8000, 1, 1000000, 8000), 0.5},      // a copy cut short: what it holds
        {waveFile(500, 1, 1000, 1000), std::nullopt}, // no sound has that rate
        {"RIFF....WAVE", std::nullopt},
        {"MThd", std::nullopt},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same file, and the temporary stream is flushed and closed
        // before waveSeconds reads it. The streamed size in the failure message tells the cases
        // apart.
        std::ofstream(file, std::ios::binary) << c.bytes;
        EXPECT_EQ(media::waveSeconds(file), c.seconds) << c.bytes.size();
    }
    fs::remove(file);
    // Once the file is removed, the missing file gives nullopt.
    EXPECT_EQ(media::waveSeconds(file), std::nullopt);
    // A pipe under a sound's name is not waited on.
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    // Opening a FIFO for reading without a writer blocks, so this call returning nullopt at all
    // shows the pipe was refused without such an open.
    EXPECT_EQ(media::waveSeconds(file), std::nullopt);
    fs::remove(file);
}

} // namespace

namespace {

// openAdmitted alone, as the picture readers use it: what is not a regular
// file, or is over its kind's cap, is refused before any byte is read. Files
// over a cap are sparse, so they cost nothing to make.
TEST(MediaFiles, OpenAdmittedRefusesWhatIsNoRegularFileAndWhatIsOverItsCap) {
    const fs::path dir =
        fs::temp_directory_path() / ("media-admitted-" + std::to_string(::getpid()));
    // Clears leftovers from a run with the same process id, because mkfifo fails when the pipe
    // already exists.
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    // Every sized file starts with four real bytes and is then grown with resize_file. That way an
    // admitted file always has something for the read below.
    auto sized = [&](const char* name, std::uintmax_t size) {
        std::ofstream(dir / name, std::ios::binary) << "MThd";
        fs::resize_file(dir / name, size);
        return dir / name;
    };
    using media::MediaKind;
    using media::Refusal;
    // Each cap is checked at its exact size, which must be admitted, and one byte over, which must
    // be refused, so every cap is inclusive. The 1 TiB picture checks a size far past any cap.
    const struct {
        const char* what;
        fs::path file;
        MediaKind kind;
        Refusal refusal;
    } cases[] = {
        {"a tune at its cap", sized("tune-at", media::kMaxTuneBytes), MediaKind::tune,
         Refusal::none},
        {"a tune a byte over", sized("tune-over", media::kMaxTuneBytes + 1), MediaKind::tune,
         Refusal::tooLarge},
        {"a sound at its cap", sized("sound-at", media::kMaxSoundBytes), MediaKind::sound,
         Refusal::none},
        {"a sound a byte over", sized("sound-over", media::kMaxSoundBytes + 1), MediaKind::sound,
         Refusal::tooLarge},
        {"a picture at its cap", sized("picture-at", media::kMaxPictureBytes), MediaKind::picture,
         Refusal::none},
        {"a picture a byte over", sized("picture-over", media::kMaxPictureBytes + 1),
         MediaKind::picture, Refusal::tooLarge},
        {"a picture of 1 TiB", sized("picture-huge", std::uintmax_t(1) << 40), MediaKind::picture,
         Refusal::tooLarge},
        {"a pipe under a tune's name", dir / "pipe", MediaKind::tune, Refusal::notRegular},
        {"a pipe under a picture's name", dir / "pipe", MediaKind::picture, Refusal::notRegular},
        {"a device", "/dev/zero", MediaKind::picture, Refusal::notRegular},
        {"a folder", dir / "folder", MediaKind::sound, Refusal::notRegular},
        {"nothing", dir / "none", MediaKind::picture, Refusal::missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        media::AdmittedFile refusal;
        refusal.refusal = Refusal::unplayable; // overwritten either way
        // The refusal struct is passed by pointer and filled in whether or not the open succeeds.
        const int fd = media::openAdmitted(c.file, c.kind, &refusal);
        EXPECT_EQ(refusal.refusal, c.refusal) << refusal.why;
        // A descriptor comes back only when nothing was refused. The why text is empty exactly
        // when no refusal is reported.
        EXPECT_EQ(fd >= 0, c.refusal == Refusal::none);
        EXPECT_EQ(refusal.why.empty(), c.refusal == Refusal::none);
        if (fd < 0) continue;
        char head[4] = {};
        // Reading four bytes from the new descriptor shows it is positioned at the start of the
        // file.
        EXPECT_EQ(::read(fd, head, sizeof head), 4); // readable from the start
        ::close(fd);
    }
    fs::remove_all(dir);
}

} // namespace
