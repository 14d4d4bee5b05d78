// The album window over the real media, heard through SDL's file-backed audio
// driver: page 1's tune sounds, and "次" to a page without music silences it.
#include "samplemedia/SampleSounds.h"
#include "tests/support/DiskAudio.h"
#include "tests/viewer/ViewerFixture.h"

#include <gtest/gtest.h>

namespace viewer::test {
namespace {

using namespace samplemedia;
using namespace testsupport;

constexpr int kRate = 44100;
constexpr std::size_t kWindow = kRate / 10; // 100 ms
constexpr double kHeard = 0.002;            // RMS above which the output is not silent
// Output mixed before the stop but written after it: a few buffers.
constexpr std::size_t kLatency = kRate / 4;

TEST(ViewerRealAudio, PageOneTuneSoundsAndNextToAPageWithoutMusicSilencesIt) {
    AlbumFolder folder;
    folder.writeAlbum({{"", "1.mid", "", {"歌"}}, {"", "", "", {"静か"}}});
    // Long enough to be still playing at the click, whatever the machine's pace.
    std::vector<int> keys;
    for (int i = 0; i < 120; ++i)
        keys.push_back(60 + i % 12);
    ASSERT_TRUE(writeTestMidi(folder.dir() / "sozai" / "1.mid", keys, 60.0, 73));

    DiskAudio disk(folder.dir() / "out.raw");
    const std::unique_ptr<media::MediaPort> port = media::makeSdlMedia();
    ViewerRun run(folder.dir(), {}, port.get());

    const auto heard = disk.waitFor([](const Pcm& pcm) {
        const auto onset = firstSoundFrame(pcm, 0, kHeard);
        return onset && pcm.frames() >= *onset + kWindow;
    });
    ASSERT_TRUE(heard) << "page 1's tune made no sound";

    // The driver runs faster than real time: count the frames on both sides of
    // the click, or silence written after it would be taken for before it.
    const std::size_t beforeClick = disk.framesWritten();
    run.clickNext();
    const std::size_t clicked = disk.framesWritten();
    ASSERT_TRUE(disk.waitForFrames(clicked + kLatency + kRate));
    const Pcm pcm = disk.read();
    EXPECT_GT(rms(pcm, beforeClick - kWindow, kWindow), kHeard)
        << "the tune played up to the click";
    EXPECT_LT(rms(pcm, clicked + kLatency, kRate), kHeard / 4) << "silent after the click";
    EXPECT_EQ(run.album().Text1->toPlainText(), QStringLiteral("静か\n"));
}

} // namespace
} // namespace viewer::test
