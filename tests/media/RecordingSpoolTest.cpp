// The spool of a recording on disk: a valid WAV after every append, and mended
// to what it holds when a killed recorder left its header behind its samples.
#include "media/RecordingSpool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder named after the process and the test. read returns the whole
// content of a file and le32 decodes a header field.
class Spool : public testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("spool-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string read(const fs::path& file) const {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Builds the value from byte 3 down to byte 0, so the byte at at ends up least significant.
    // The unsigned char cast stops high bytes from sign-extending.
    static std::uint32_t le32(const std::string& bytes, std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
        return v;
    }
    fs::path dir;
};

// Each append of five 16-bit samples adds ten bytes after the 44-byte header, and the header is
// rewritten every time. The RIFF size is the file size minus 8, the rate sits at offset 24, and
// the data size at offset 40 is 10 times n. After three appends the closed spool holds 15 samples.
TEST_F(Spool, EveryAppendLeavesAWavWhoseSizesMatchItsSamples) {
    const fs::path file = dir / "spool.wav";
    media::SpoolFile spool;
    ASSERT_TRUE(spool.open(file, 22050));
    const std::vector<std::int16_t> samples{1, -2, 3, -4, 5};
    for (std::size_t n = 1; n <= 3; ++n) {
        ASSERT_TRUE(spool.append(samples));
        const std::string bytes = read(file);
        ASSERT_EQ(bytes.size(), 44 + 10 * n);
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);
        EXPECT_EQ(le32(bytes, 24), 22050u);
        EXPECT_EQ(bytes.substr(36, 4), "data");
        EXPECT_EQ(le32(bytes, 40), 10 * n);
    }
    spool.close();
    EXPECT_EQ(media::mendSpool(file), 15u);
}

TEST_F(Spool, ASpoolLeftByAKilledRecorderIsMendedToWhatItHolds) {
    const fs::path file = dir / "spool.wav";
    media::SpoolFile spool;
    ASSERT_TRUE(spool.open(file, 44100));
    ASSERT_TRUE(spool.append(std::vector<std::int16_t>(100, 7)));
    spool.close();
    // Samples written after the last header update, the last one cut in half.
    std::ofstream(file, std::ios::binary | std::ios::app) << std::string(41, '\x01');
    // The header claims 200 bytes; 41 stray bytes make 241. Only whole samples count: 240 bytes,
    // or 120 samples. The odd byte is dropped, so the file becomes 44 + 240, with a data size of
    // 240 and a RIFF size of 36 + 240.
    EXPECT_EQ(media::mendSpool(file), 120u);
    const std::string bytes = read(file);
    EXPECT_EQ(bytes.size(), 44u + 240);
    EXPECT_EQ(le32(bytes, 40), 240u);
    EXPECT_EQ(le32(bytes, 4), 36u + 240);
}

TEST_F(Spool, WhatIsNoSpoolIsLeftAlone) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"a header cut short", std::string("RIFF\0\0\0\0WAVEfmt ", 16)},
        {"a text file", std::string(100, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "not-a-spool";
        std::ofstream(file, std::ios::binary) << c.bytes;
        // No count comes back, and the file must keep its bytes exactly.
        EXPECT_FALSE(media::mendSpool(file));
        EXPECT_EQ(read(file), c.bytes);
    }
    // A missing path and a folder are refused the same way.
    EXPECT_FALSE(media::mendSpool(dir / "missing.wav"));
    EXPECT_FALSE(media::mendSpool(dir)); // a folder
}

// A WAV of 44 bytes of header and four frames, with its format fields.
std::string wave(std::uint16_t format, std::uint16_t channels, std::uint16_t bits,
                 std::uint16_t frameBytes) {
    auto le = [](std::uint32_t v, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += char((v >> (8 * i)) & 0xff);
        return out;
    };
    // Four frames of data are followed by three stray bytes outside the declared size, so a
    // mendable file would change.
    const std::uint32_t data = 4u * frameBytes;
    return "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(format, 2) + le(channels, 2) +
           le(8000, 4) + le(8000u * frameBytes, 4) + le(frameBytes, 2) + le(bits, 2) + "data" +
           le(data, 4) + std::string(data, '\x11') + std::string(3, '\x22');
}

TEST_F(Spool, AnotherKindOfWaveAtTheSpoolsNameIsNeverMended) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"stereo, 16 bits", wave(1, 2, 16, 4)}, {"mono, 8 bits", wave(1, 1, 8, 1)},
        {"257 channels", wave(1, 257, 16, 2)},  {"16 bits in frames of 4", wave(1, 1, 16, 4)},
        {"floating point", wave(3, 1, 16, 2)},  {"16 bits and 256 more", wave(1, 1, 16 + 256, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "spool.wav";
        std::ofstream(file, std::ios::binary) << c.bytes;
        EXPECT_FALSE(media::mendSpool(file));
        EXPECT_EQ(read(file), c.bytes);
    }
    // The same header as a spool's own is mended: the rows above differ in one field.
    const fs::path file = dir / "spool.wav";
    std::ofstream(file, std::ios::binary) << wave(1, 1, 16, 2);
    // Here 8 data bytes and 3 stray bytes make 11 bytes, which hold 5 whole samples.
    EXPECT_EQ(media::mendSpool(file), 5u);
}

TEST_F(Spool, ALinkAtTheSpoolsNameIsNeverFollowed) {
    // What the link points at: a spool-like file that a mend would change.
    const fs::path other = dir / "other.wav";
    media::SpoolFile spool;
    ASSERT_TRUE(spool.open(other, 8000));
    ASSERT_TRUE(spool.append(std::vector<std::int16_t>(10, 5)));
    spool.close();
    // 20 sample bytes and 7 stray bytes make other mendable. If other is still unchanged, the mend
    // did not reach through the link.
    std::ofstream(other, std::ios::binary | std::ios::app) << std::string(7, '\x01');
    const std::string before = read(other);
    const fs::path link = dir / "spool.wav";
    fs::create_symlink(other, link);

    EXPECT_FALSE(media::mendSpool(link));
    EXPECT_EQ(read(other), before);
    // A new recording there makes a file of its own, the link gone.
    ASSERT_TRUE(spool.open(link, 8000));
    ASSERT_TRUE(spool.append(std::vector<std::int16_t>{1, 2}));
    spool.close();
    EXPECT_EQ(read(other), before);
    // The link has been replaced by a regular file holding the header and two samples.
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(read(link).size(), 44u + 4);
}

// The second open must cut the file short. Otherwise the older 2000 bytes would trail the new
// header, and a mend would count them as samples.
TEST_F(Spool, ANewSpoolOverAnOlderLongerOneHoldsOnlyTheNewRecording) {
    const fs::path file = dir / "spool.wav";
    media::SpoolFile spool;
    ASSERT_TRUE(spool.open(file, 44100));
    ASSERT_TRUE(spool.append(std::vector<std::int16_t>(1000, 9)));
    spool.close();
    ASSERT_TRUE(spool.open(file, 44100));
    ASSERT_TRUE(spool.append(std::vector<std::int16_t>{1, 2, 3}));
    spool.close();
    const std::string bytes = read(file);
    EXPECT_EQ(bytes.size(), 44u + 6);
    EXPECT_EQ(le32(bytes, 40), 6u);
    // Mended after a kill, it still holds only the new samples.
    EXPECT_EQ(media::mendSpool(file), 3u);
}

// sameWaveSound is expected to compare format and samples rather than raw bytes. An extra chunk
// still compares equal, while one changed sample, another rate or a file that is no WAV does not.
TEST_F(Spool, TheSameSoundIsToldWhateverElseTheFilesCarry) {
    const std::vector<std::int16_t> samples{10, 20, 30};
    media::SpoolFile spool;
    ASSERT_TRUE(spool.open(dir / "a.wav", 44100));
    ASSERT_TRUE(spool.append(samples));
    spool.close();
    // The same samples behind an extra chunk, as another writer may put one.
    std::string other = read(dir / "a.wav");
    // Offset 36 is the end of the fmt chunk in the spool's 44-byte header. The inserted chunk is 8
    // bytes of header and 4 of body, placed before the data chunk.
    other.insert(36, std::string("LIST\4\0\0\0abcd", 12));
    std::ofstream(dir / "b.wav", std::ios::binary) << other;
    EXPECT_TRUE(media::sameWaveSound(dir / "a.wav", dir / "b.wav"));

    ASSERT_TRUE(spool.open(dir / "c.wav", 44100));
    ASSERT_TRUE(spool.append(std::vector<std::int16_t>{10, 20, 31}));
    spool.close();
    EXPECT_FALSE(media::sameWaveSound(dir / "a.wav", dir / "c.wav"));
    ASSERT_TRUE(spool.open(dir / "d.wav", 22050));
    ASSERT_TRUE(spool.append(samples));
    spool.close();
    EXPECT_FALSE(media::sameWaveSound(dir / "a.wav", dir / "d.wav"));
    std::ofstream(dir / "e.wav") << "not a sound";
    EXPECT_FALSE(media::sameWaveSound(dir / "a.wav", dir / "e.wav"));
}

} // namespace
