#include "media/MediaFiles.h"
#include "media/RecordingMedia.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::vector<unsigned char> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(MediaFiles, KindComesFromTheFirstBytes) {
    EXPECT_TRUE(media::isMidiData(bytes("MThd\0\0\0\6"s)));
    EXPECT_FALSE(media::isMidiData(bytes("MTh"s)));
    EXPECT_FALSE(media::isMidiData(bytes("RIFF....RMID"s)));

    EXPECT_TRUE(media::isWaveData(bytes("RIFF\x24\0\0\0WAVEfmt "s)));
    EXPECT_FALSE(media::isWaveData(bytes("RIFF\x24\0\0\0AVI LIST"s)));
    EXPECT_FALSE(media::isWaveData(bytes("OggS\0\2\0\0\0\0\0\0"s)));
    EXPECT_FALSE(media::isWaveData(bytes("MThd\0\0\0\6\0\0\0\1"s)));
    EXPECT_FALSE(media::isWaveData(bytes("RIFF\0\0\0\0WAV"s)));
}

class SoundLookup : public testing::Test {
  protected:
    void SetUp() override {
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
    static void touch(const fs::path& file) { std::ofstream(file) << "x"; }

    fs::path root;
    fs::path here;
    fs::path program;
};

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
    fs::create_directories(here / "sub");
    fs::create_directories(program / "sub");
    touch(program / "sub" / "a.wav");
    // Only bare names are looked for beside the program.
    EXPECT_EQ(media::findSoundFile((root / "current" / "sub" / "a.wav").string(), here, program),
              std::nullopt);
    touch(here / "sub" / "a.wav");
    EXPECT_EQ(media::findSoundFile((here / "sub" / "a.wav").string(), here, program),
              here / "sub" / "a.wav");
}

TEST_F(SoundLookup, MissingFilesAndFoldersAreNotFound) {
    fs::create_directories(here / "Beep.wav"); // a folder of that name is no sound
    EXPECT_EQ(media::findSoundFile("Beep.wav", here, program), std::nullopt);
    EXPECT_EQ(media::findSoundFile("", here, program), std::nullopt);
}

TEST_F(SoundLookup, SoundFontIsTheFirstCandidateThatExists) {
    const std::vector<fs::path> candidates{root / "none.sf2", program / "b.sf2", here / "c.sf2"};
    EXPECT_EQ(media::findSoundFont(candidates), std::nullopt);
    touch(here / "c.sf2");
    touch(program / "b.sf2");
    EXPECT_EQ(media::findSoundFont(candidates), program / "b.sf2");
}

TEST(RecordingMediaDouble, KeepsEveryCallInOrderExactlyAsSent) {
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
