// The media layer under faults: broken and hostile sound files, a recording
// device that is missing, a save that cannot be written. Each gives a failed
// result with its reason and nothing else: no crash, no hang, no file left.
#include "media/MediaFiles.h"
#include "media/SdlMedia.h"
#include "samplemedia/SampleSounds.h"
#include "tests/media/DiskAudioFixture.h"
#include "tests/support/DiskAudio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace samplemedia;
using namespace testsupport;
using namespace std::string_literals;

// Writes v low byte first, as RIFF fields are stored. For example, 400 gives the bytes 0x90, 0x01,
// 0, 0.
std::string le32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = char(v >> (8 * i));
    return s;
}
// Two bytes, low byte first. For example, 1 (the PCM format tag) gives 0x01, 0x00.
std::string le16(std::uint16_t v) {
    return {char(v & 0xFF), char(v >> 8)};
}
// The chunk is its id, a claimed size, the body and one pad byte when the body is odd, since RIFF
// chunks are word-aligned. `claims` may differ from the body's real size to build a file that lies
// about its length. For example, chunk("LIST","abc") is 12 bytes claiming 3.
std::string chunk(const std::string& id, const std::string& body, std::uint32_t claims) {
    return id + le32(claims) + body + (body.size() % 2 ? "\0"s : ""s);
}
std::string chunk(const std::string& id, const std::string& body) {
    return chunk(id, body, static_cast<std::uint32_t>(body.size()));
}
// A 16-byte PCM fmt body where block align is channels*bits/8 and byte rate is rate*align. For
// mono 16-bit at 44100, align is 2 and the byte rate is 88200. The whole chunk is 24 bytes.
std::string format(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
    return chunk("fmt ", le16(1) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) +
                             le16(bits));
}
std::string riff(const std::string& chunks, std::uint32_t claims) {
    return "RIFF" + le32(claims) + "WAVE" + chunks;
}
// The RIFF size counts "WAVE" plus the chunks, hence the 4. The 8 bytes of "RIFF" and the size
// field itself are not counted.
std::string riff(const std::string& chunks) {
    return riff(chunks, static_cast<std::uint32_t>(4 + chunks.size()));
}
std::vector<unsigned char> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}
// Reads four bytes in host order, so comparing the result with values written by le32 requires a
// little-endian machine.
std::uint32_t at32(const std::vector<unsigned char>& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The output rate mendWave checks playability against.
constexpr int kOut = 44100;
// 400 bytes, which is 200 mono 16-bit frames.
const std::string kSamples(400, '\x10');

// Sizes claimed beyond the file are cut to it; what could not play within
// bounds is refused with a reason.
TEST(WaveMend, CutsClaimsToTheFileAndRefusesWhatCannotPlayWithinBounds) {
    struct Case {
        const char* name;
        std::string wave;
        bool playable;
        std::uint32_t riffSize; // after mending; 0: not checked
        std::uint32_t dataSize; // after mending, at the data chunk's size field (offset 40)
    };
    const std::string fmt = format(1, 44100, 16);
    const std::string good = riff(fmt + chunk("data", kSamples));
    // The good file is 4+4+4 header bytes, 24 of fmt and 408 of data, 444 in all. Its RIFF size is
    // therefore 436, which is also what the lying files must be cut back to. Their data size field
    // sits at 12+24+4 = 40.
    const std::uint32_t whole = static_cast<std::uint32_t>(good.size() - 8);
    const Case cases[] = {
        {"wellFormed", good, true, whole, 400},
        {"cutShort", riff(fmt + chunk("data", kSamples, 4000)), true, whole, 400},
        {"claimsFourGigabytes", riff(fmt + chunk("data", kSamples, 0xFFFFFFF0), 0xFFFFFFF8), true,
         whole, 400},
        {"oddListChunkBeforeTheData", riff(fmt + chunk("LIST", "abc") + chunk("data", kSamples)),
         true, 0, 0},
        {"formatSwallowsTheRest", riff(chunk("fmt ", fmt.substr(8), 0x7FFFFFFF) + "data"), false, 0,
         0},
        {"noData", riff(fmt), false, 0, 0},
        {"noFormat", riff(chunk("data", kSamples)), false, 0, 0},
        {"noChannels", riff(format(0, 44100, 16) + chunk("data", kSamples)), false, 0, 0},
        {"oneHertz", riff(format(1, 1, 8) + chunk("data", kSamples)), false, 0, 0},
        {"rateOfFourBillion", riff(format(1, 4000000000u, 16) + chunk("data", kSamples)), false, 0,
         0},
        // 3 MB of 8-bit samples at 1 kHz: 530 MB once made 16-bit stereo at 44.1 kHz.
        {"tooLongOnceConverted",
         riff(format(1, 1000, 8) + chunk("data", "", 3u << 20) + std::string(3u << 20, '\x80')),
         false, 0, 0},
        {"headerOnly", "RIFF\x04\0\0\0WAVE"s, false, 0, 0},
        {"notRiff", "MThd\0\0\0\x06\0\0\0\x01\0\x60"s, false, 0, 0},
    };
    // Each case runs mendWave on a copy of its bytes. When riffSize or dataSize is 0 that field is
    // not checked, as for the odd LIST chunk that moves the data chunk away from offset 40.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto wave = bytes(c.wave);
        const std::string problem = media::mendWave(wave, kOut);
        EXPECT_EQ(problem.empty(), c.playable) << problem;
        // Mending rewrites size fields in place, so the length must stay the same, playable or
        // not.
        EXPECT_EQ(wave.size(), c.wave.size()) << "mending never adds or drops bytes";
        if (c.riffSize) {
            EXPECT_EQ(at32(wave, 4), c.riffSize);
        }
        if (c.dataSize) {
            EXPECT_EQ(at32(wave, 40), c.dataSize);
        }
    }
}

// The real backend on SDL's file-backed audio driver, one folder per test.
class MediaFault : public DiskAudioFixture {
  protected:
    // Gives the owner full rights to "locked" before the base TearDown removes the folder. The
    // error_code overload keeps tests that never made that folder from throwing.
    void TearDown() override {
        std::error_code ec;
        std::filesystem::permissions(dir / "locked", fs::perms::owner_all, ec);
        DiskAudioFixture::TearDown();
    }
    // A 2 ms delay between buffers makes playback run faster than real time.
    void start(const fs::path& input = {}) { startAudio(2, input); }
    // The ofstream is a temporary and closes at the end of the statement, so the file is complete
    // before its path is returned.
    fs::path write(const std::string& name, const std::string& content) {
        std::ofstream(dir / name, std::ios::binary) << content;
        return dir / name;
    }
    // The files of the test's folder, but the driver's output.
    std::vector<fs::path> files() const {
        std::vector<fs::path> all;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.path() != disk->output()) all.push_back(e.path());
        std::sort(all.begin(), all.end());
        return all;
    }
};

TEST_F(MediaFault, HostileTuneFilesFailOrPlayNothingAndTheDeviceStaysUsable) {
    start();
    // A fixed seed makes the noise, and so the outcome of each case, the same on every run.
    std::mt19937 random(3);
    std::string noise(4000, '\0');
    for (char& c : noise)
        c = char(random() & 0xFF);
    const std::string header = "MThd\0\0\0\x06\0\0\0\x01\0\x60"s;
    struct Case {
        const char* name;
        std::string bytes;
        int open; // the result of open
    };
    const Case cases[] = {
        {"empty", "", media::WrongFileType},
        {"randomBytes", noise, media::WrongFileType},
        {"headerThenRandomBytes", header + noise, media::Done},
        {"truncatedTrack", header + "MTrk\0\0\0\x28\0\x90\x3c\x64\x60"s, media::Done},
        {"trackClaimsTwoGigabytes", header + "MTrk\x7f\xff\xff\xff\0\x90\x3c\x64"s, media::Done},
        {"sysExClaims256Megabytes", header + "MTrk\0\0\0\x0c\0\xF0\xFF\xFF\xFF\x7F\1\2\3"s,
         media::Done},
        {"65535Tracks", "MThd\0\0\0\x06\0\x01\xff\xff\0\x60MTrk\0\0\0\x04\0\xff\x2f\0"s,
         media::Done},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = write("tune.mid", c.bytes);
        const auto opened = send("open \"" + file.string() + "\" Alias ongaku");
        EXPECT_EQ(opened.code, c.open) << opened.reason;
        // An opened tune, however broken, must accept play, stop and close.
        if (opened.ok()) {
            EXPECT_TRUE(send("play ongaku notify").ok());
            EXPECT_TRUE(send("stop ongaku").ok());
            EXPECT_TRUE(send("close ongaku").ok());
        } else {
            EXPECT_FALSE(opened.reason.empty());
            // A failed open must leave no alias behind.
            EXPECT_EQ(send("play ongaku notify").code, media::NoSuchAlias);
        }
    }
    // A good tune still opens and plays after all of them.
    ASSERT_TRUE(writeMidi(dir / "good.mid", std::vector<Note>{{69, 0, 2.0, 127}}, 73));
    ASSERT_TRUE(send("open \"" + (dir / "good.mid").string() + "\" Alias ongaku").ok());
    ASSERT_TRUE(send("play ongaku").ok());
    // The last 4410 frames, 0.1 s at 44100 Hz, must carry the note's pitch above the threshold.
    const auto heard = disk->waitFor([](const Pcm& p) {
        return p.frames() > 4410 && toneLevel(p, keyHz(69), p.frames() - 4410, 4410) > 0.002;
    });
    EXPECT_TRUE(heard) << "the good tune was not heard";
}

TEST_F(MediaFault, HostileSoundFilesFailOrPlayWhatTheyHold) {
    start();
    const std::string fmt = format(1, 44100, 16);
    std::string tone;
    // 8820 samples, 0.2 s. A period of 44.1 samples at 44100 Hz gives 1000 Hz, at an amplitude of
    // 16000.
    for (int i = 0; i < 44100 / 5; ++i) // 0.2 s of 1 kHz
        tone +=
            le16(static_cast<std::uint16_t>(std::lround(16000 * std::sin(2 * M_PI * i / 44.1))));
    struct Case {
        const char* name;
        std::string bytes;
        int result;
    };
    const Case cases[] = {
        {"empty", "", media::WrongFileType},
        {"headerOnly", "RIFF\x04\0\0\0WAVE"s, media::WrongFileType},
        {"cutShort", riff(fmt + chunk("data", tone, 10 * tone.size())), media::Done},
        {"claimsFourGigabytes", riff(fmt + chunk("data", tone, 0xFFFFFFF0), 0xFFFFFFF8),
         media::Done},
        {"oneHertz", riff(format(1, 1, 8) + chunk("data", std::string(100000, '\x80'))),
         media::WrongFileType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = write("sound.wav", c.bytes);
        const auto played = port->sndPlaySound(file.string(), 3);
        EXPECT_EQ(played.code, c.result) << played.reason;
        // Only a failure needs a reason: a successful play may leave it empty.
        if (!played.ok()) {
            EXPECT_FALSE(played.reason.empty());
        }
        // This call must succeed after every case, played or refused.
        EXPECT_TRUE(port->sndPlaySound(std::nullopt, 3).ok());
    }
    // A sound cut short plays the part it holds.
    write("sound.wav", riff(fmt + chunk("data", tone, 0xFFFFFFF0), 0xFFFFFFF8));
    // Frames already written are skipped, so waitFor sees only output from this play.
    const std::size_t from = disk->framesWritten();
    ASSERT_TRUE(port->sndPlaySound((dir / "sound.wav").string(), 3).ok());
    std::size_t onset = 0;
    const auto heard = disk->waitFor(
        [&](const Pcm& p) {
            const auto first = firstSoundFrame(p, 0);
            onset = first.value_or(0);
            // Waits until 4410 frames past the first sound frame exist, so the tone level at 790
            // is measured over a full 0.1 s.
            return first && p.frames() >= *first + 4410;
        },
        from);
    ASSERT_TRUE(heard) << "the part the sound holds was not heard";
    EXPECT_GT(toneLevel(*heard, 1000, onset, 4410), 0.2);
}

// A capture that cannot open: the disk driver's input file is missing.
TEST_F(MediaFault, RecordWithoutACaptureDeviceFailsAndSavesNothing) {
    // The driver is pointed at an input file that does not exist, so capture cannot open.
    start(dir / "no-such-input.raw");
    const auto before = files();
    EXPECT_TRUE(send("open new alias roku type waveaudio").ok());
    const auto recorded = send("record roku");
    EXPECT_EQ(recorded.code, media::NoCapture);
    EXPECT_FALSE(recorded.reason.empty());
    // stop and close still succeed on the alias after the failed record. Only save reports that
    // nothing was recorded.
    EXPECT_TRUE(send("stop roku").ok());
    EXPECT_EQ(send("save roku " + (dir / "words.wav").string()).code, media::NothingRecorded);
    EXPECT_TRUE(send("close roku").ok());
    EXPECT_EQ(files(), before);

    // Output is untouched by the failed capture.
    ASSERT_TRUE(writeToneWav(dir / "tone.wav", 1500, 1.0));
    ASSERT_TRUE(port->sndPlaySound((dir / "tone.wav").string(), 3).ok());
    EXPECT_TRUE(disk->waitFor([](const Pcm& p) {
        return p.frames() > 4410 && toneLevel(p, 1500, p.frames() - 4410, 4410) > 0.2;
    }));
}

// A recording that holds sound, saved where it cannot be written: a failed
// result naming the file, nothing left behind, and the recording is still
// there to be saved elsewhere.
TEST_F(MediaFault, SaveWhereNothingCanBeWrittenFailsAndLeavesNoFile) {
    // Half a second of 1000 Hz mono at 44100 Hz for the driver to read as its capture input.
    ASSERT_TRUE(writeToneRaw(dir / "in.raw", 1000, 0.5, 44100, 1, 0.5));
    start(dir / "in.raw");
    write("a file", "not a folder");
    fs::create_directories(dir / "a folder");
    fs::create_directories(dir / "locked");
    // Read and execute only, so no file can be created inside.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);

    ASSERT_TRUE(send("open new alias roku type waveaudio").ok());
    ASSERT_TRUE(send("record roku").ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the driver reads fast
    ASSERT_TRUE(send("stop roku").ok());
    const auto before = files();

    struct Case {
        const char* name;
        fs::path target;
        // When true, the case is skipped for root, because root can write there anyway.
        bool rootWrites; // root ignores the folder's permissions
    };
    const Case cases[] = {
        {"folderDoesNotExist", dir / "no such folder" / "words.wav", false},
        {"aFileWhereTheFolderShouldBe", dir / "a file" / "words.wav", false},
        {"theNameOfAFolder", dir / "a folder", false},
        {"readOnlyFolder", dir / "locked" / "words.wav", true},
        {"folderOfAFileSystemThatTakesNoFiles", "/sys/words.wav", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rootWrites && ::geteuid() == 0) continue;
        const auto saved = send("save roku " + c.target.string());
        // Every case must fail the same way with WriteFailed, name the target in its reason, and
        // leave no new file and no ".part" file behind.
        EXPECT_EQ(saved.code, media::WriteFailed);
        EXPECT_NE(saved.reason.find(c.target.string()), std::string::npos) << saved.reason;
        EXPECT_EQ(files(), before);
        EXPECT_FALSE(fs::exists(c.target.string() + ".part"));
    }
    // Saving onto a folder's name must not replace that folder.
    EXPECT_TRUE(fs::is_directory(dir / "a folder"));

    // The recording survives the failed saves and can still be written somewhere valid.
    ASSERT_TRUE(send("save roku " + (dir / "words.wav").string()).ok());
    EXPECT_TRUE(send("close roku").ok());
    const auto wav = readWav(dir / "words.wav");
    ASSERT_TRUE(wav);
    EXPECT_GT(wav->pcm.frames(), 0u);
}

} // namespace
