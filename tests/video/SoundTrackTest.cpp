// The export's audio: the viewer's SoundFont and volume, the tune carried on,
// cut with a fade, played once; sounds mixed in without clipping.
#include "video/SoundTrack.h"

#include "media/Media.h"
#include "media/MediaFiles.h"
#include "media/SdlMedia.h"
#include "samplemedia/SampleSounds.h"
#include "tests/support/DiskAudio.h"
#include "video/Mp4Writer.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

namespace video {
namespace {

using exportfloor::PageSound;

// Builds one page's sound plan. When no tuneName is given, the name is what follows the last '/'
// of tuneFile: "/tmp/x/t.mid" gives "t.mid". A path without '/' gives rfind's npos, and npos + 1
// wraps to 0, so the whole string is kept.
PageSound page(int p, core::MusicDecision music, const std::string& tuneFile = {},
               const std::string& tuneName = {}) {
    PageSound plan;
    plan.page = p;
    plan.tune = core::tuneAction(music);
    plan.tuneFile = tuneFile;
    plan.tuneName = tuneName.empty() ? tuneFile.substr(tuneFile.rfind('/') + 1) : tuneName;
    return plan;
}

// Every test is skipped where no General MIDI SoundFont is found. Files go into a temporary folder
// that lives as long as the fixture. maxAbs and warnings gather over every play call the test
// makes.
class SoundTrackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        font = media::findSoundFont(media::soundFontCandidates());
        if (!font) GTEST_SKIP() << "no General MIDI SoundFont installed";
        // The trailing '/' lets file() join a name by plain concatenation.
        dir = dir_.path().toStdString() + "/";
    }
    std::string file(const std::string& name) const { return dir + name; }

    // Renders the page's whole length in chunks of the export's size.
    void play(SoundTrack& track, const PageSound& plan, double seconds, testsupport::Pcm& out) {
        track.beginPage(plan);
        // The page's length in frames at kAudioRate, rounded to the nearest frame.
        const std::int64_t total = std::llround(seconds * kAudioRate);
        std::vector<float> l(9600), r(9600);
        for (std::int64_t at = 0; at < total;) {
            // Chunks hold at most 9600 frames, and the last chunk holds what remains. The fourth
            // argument is the frames still left in the page, counting this chunk, so the track can
            // see the page's end coming.
            const int n = int(std::min<std::int64_t>(9600, total - at));
            track.render(l.data(), r.data(), n, total - at);
            for (int i = 0; i < n; ++i) {
                // The peak is kept over every sample of every page, and the clipping tests read
                // it.
                maxAbs = std::max({maxAbs, std::fabs(l[i]), std::fabs(r[i])});
                // Samples are stored interleaved, left then right, scaled to 16-bit.
                out.samples.push_back(std::int16_t(std::lround(l[i] * 32767)));
                out.samples.push_back(std::int16_t(std::lround(r[i] * 32767)));
            }
            at += n;
        }
    }
    static testsupport::Pcm pcm() {
        testsupport::Pcm p;
        p.rate = kAudioRate;
        return p;
    }
    // Turns seconds into a frame index, truncating.
    static std::size_t at(double seconds) { return std::size_t(seconds * kAudioRate); }

    std::optional<std::filesystem::path> font;
    std::string dir;
    float maxAbs = 0;
    std::vector<std::string> warnings;
    // Each warning from the track is kept in order, so tests can count them and read their text.
    SoundTrack::Warn warn = [this](const std::string& w) { warnings.push_back(w); };

  private:
    QTemporaryDir dir_;
};

// Page 1 starts a 5-second tune, page 2 carries it on, and page 3 unloads it. The pages last 2, 2
// and 1 seconds, so the cut falls 4 s into the output.
TEST_F(SoundTrackTest, TheTuneCarriesOnIsCutWithAFadeAndPlaysOnce) {
    const int keys[] = {60, 64, 67, 72, 67, 64, 60, 64, 67, 72};
    ASSERT_TRUE(samplemedia::writeTestMidi(file("t.mid"), keys, 5.0, 73));
    SoundTrack track(font, media::kMusicGain, warn);
    testsupport::Pcm out = pcm();
    PageSound first = page(1, core::MusicDecision::play, file("t.mid"));
    PageSound carried = page(2, core::MusicDecision::nothing, {}, "true");
    // The tune ends with this page, so its fade has to be done by the page's last frame.
    carried.tuneStopsAtEnd = true;
    PageSound stopped = page(3, core::MusicDecision::unload);
    play(track, first, 2, out);
    play(track, carried, 2, out);
    play(track, stopped, 1, out);
    EXPECT_GT(testsupport::rms(out, at(0.2), at(1.6)), 0.005) << "page 1";
    EXPECT_GT(testsupport::rms(out, at(2.2), at(1.6)), 0.005) << "page 2 carries the tune on";
    // No click where it is cut: the last millisecond before the cut is near silence.
    EXPECT_LT(testsupport::rms(out, at(4) - 48, 48), 0.002);
    // The 50 ms just before 3.95 s are still audible, so the quiet at the cut comes from a short
    // fade and not from the tune having gone silent earlier.
    EXPECT_GT(testsupport::rms(out, at(3.9), at(0.05)), 0.002);
    // Exactly zero: after the cut not a single sample is nonzero.
    EXPECT_EQ(testsupport::rms(out, at(4), at(1)), 0) << "page 3 stopped the tune";
    EXPECT_TRUE(warnings.empty());

    // Played once: a tune shorter than its page is silence after its end.
    ASSERT_TRUE(samplemedia::writeTestMidi(file("short.mid"), keys, 1.0, 73));
    testsupport::Pcm once = pcm();
    SoundTrack again(font, media::kMusicGain, warn);
    play(again, page(1, core::MusicDecision::play, file("short.mid")), 4, once);
    EXPECT_GT(testsupport::rms(once, 0, at(0.9)), 0.005);
    // From 2.5 s to 4 s it stays near silent, so the tune is not started over.
    EXPECT_LT(testsupport::rms(once, at(2.5), at(1.5)), 0.0005);
}

// Renders the same file with the viewer's SDL player and with the export, and compares their
// loudness.
TEST_F(SoundTrackTest, TheTuneIsAsLoudAsTheViewerPlaysIt) {
    const int keys[] = {60, 64, 67, 72, 67, 64, 60, 64, 67, 72, 67, 64};
    ASSERT_TRUE(samplemedia::writeTestMidi(file("tune.mid"), keys, 6.0, 0));
    constexpr double kHeard = 0.002;

    // The viewer's own player, on SDL's file-backed driver.
    testsupport::DiskAudio disk(file("viewer.raw"));
    const std::unique_ptr<media::MediaPort> port = media::makeSdlMedia();
    ASSERT_TRUE(port->mciSendString("open \"" + file("tune.mid") + "\" alias ongaku").ok());
    ASSERT_TRUE(port->mciSendString("play ongaku").ok());
    // Waits until the file-backed driver has recorded the first audible frame and then 5 more
    // seconds.
    const auto viewer = disk.waitFor([&](const testsupport::Pcm& pcm) {
        const auto onset = testsupport::firstSoundFrame(pcm, 0, kHeard);
        return onset && pcm.frames() >= *onset + std::size_t(5 * pcm.rate);
    });
    ASSERT_TRUE(viewer) << "the viewer's player made no sound";
    const std::size_t viewerOnset = *testsupport::firstSoundFrame(*viewer, 0, kHeard);
    // The RMS is taken over 4 s starting half a second after onset, which skips the attack. The
    // export below is measured over the same window, so the two levels are comparable.
    const double viewerLevel =
        testsupport::rms(*viewer, viewerOnset + viewer->rate / 2, std::size_t(4 * viewer->rate));

    SoundTrack track(font, media::kMusicGain, warn);
    testsupport::Pcm out = pcm();
    play(track, page(1, core::MusicDecision::play, file("tune.mid")), 6, out);
    const auto onset = testsupport::firstSoundFrame(out, 0, kHeard);
    ASSERT_TRUE(onset);
    const double level = testsupport::rms(out, *onset + out.rate / 2, std::size_t(4 * out.rate));
    // Within 0.75 dB of each other: the default gain of FluidSynth would be 1 dB off.
    EXPECT_NEAR(20 * std::log10(level / viewerLevel), 0, 0.75)
        << "export " << level << ", viewer " << viewerLevel;
}

TEST_F(SoundTrackTest, ADenseTuneIsLoudAndNeverClipped) {
    // The viewer's player at its volume peaks a dense tune near -3 dBFS: not
    // quieter by half, and never clipped.
    ASSERT_TRUE(samplemedia::writeDenseMidi(file("dense.mid"), 3));
    SoundTrack track(font, media::kMusicGain, warn);
    testsupport::Pcm out = pcm();
    play(track, page(1, core::MusicDecision::play, file("dense.mid")), 3, out);
    // A peak above 0.35 means the tune is not quiet, and at most 0.97 means it is not clipped. The
    // 1e-6 allows for float rounding.
    EXPECT_GT(maxAbs, 0.35f);
    EXPECT_LE(maxAbs, 0.97f + 1e-6f);
}

TEST_F(SoundTrackTest, ALoudSoundOverALoudTuneIsMixedWithoutClipping) {
    ASSERT_TRUE(samplemedia::writeDenseMidi(file("dense.mid"), 3));
    // A 1500 Hz tone file, mixed over the dense tune as the page's sound.
    ASSERT_TRUE(samplemedia::writeToneWav(file("tone.wav"), 1500, 2, 44100, 1, 1.0));
    SoundTrack track(font, media::kMusicGain, warn);
    testsupport::Pcm out = pcm();
    PageSound plan = page(1, core::MusicDecision::play, file("dense.mid"));
    plan.soundName = "tone.wav";
    plan.soundFile = file("tone.wav");
    play(track, plan, 3, out);
    EXPECT_LE(maxAbs, 0.97f + 1e-6f);
    // The tone is strong from 0.5 s to 1.5 s and nearly gone from 2.2 s while the tune plays on,
    // so the sound stops at the end of its file.
    EXPECT_GT(testsupport::toneLevel(out, 1500, at(0.5), at(1)), 0.3) << "the sound is there";
    EXPECT_LT(testsupport::toneLevel(out, 1500, at(2.2), at(0.7)), 0.01)
        << "and ends with the file";
}

// Without a SoundFont only a page that starts a tune of its own is told of:
// an album without tunes hears nothing of a SoundFont.
TEST_F(SoundTrackTest, NoSoundFontIsToldOnlyWhereATuneShouldPlay) {
    // No SoundFont is given.
    SoundTrack track(std::nullopt, media::kMusicGain, warn);
    testsupport::Pcm out = pcm();
    // Page 1 asks to play but names no file, and page 2 only carries on, so neither warns.
    play(track, page(1, core::MusicDecision::play), 1, out);
    play(track, page(2, core::MusicDecision::nothing, {}, "true"), 1, out);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    // Only a page naming a tune file of its own brings the single SoundFont warning.
    play(track, page(3, core::MusicDecision::play, file("t.mid")), 1, out);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("SoundFont"), std::string::npos) << warnings[0];
}

// One broken tune, one broken sound and one missing tune should each warn once, in that order, and
// the output should stay silent.
TEST_F(SoundTrackTest, AMissingOrBrokenTuneOrSoundIsSilenceWithOneWarning) {
    {
        std::ofstream(file("bad.mid")) << "not a tune";
        std::ofstream(file("bad.wav")) << "not a sound";
    }
    SoundTrack track(font, media::kMusicGain, warn);
    testsupport::Pcm out = pcm();
    PageSound broken = page(1, core::MusicDecision::play, file("bad.mid"));
    broken.soundName = "bad.wav";
    broken.soundFile = file("bad.wav");
    PageSound missing = page(2, core::MusicDecision::unloadThenPlay, file("gone.mid"));
    PageSound brokenAgain = broken;
    brokenAgain.page = 3;
    // unloadThenPlay makes page 3 load the broken files again, yet the count stays at three: each
    // bad file is told only once.
    brokenAgain.tune = core::tuneAction(core::MusicDecision::unloadThenPlay);
    play(track, broken, 1, out);
    play(track, missing, 1, out);
    play(track, brokenAgain, 1, out);
    EXPECT_EQ(testsupport::rms(out, 0, out.frames()), 0);
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_NE(warnings[0].find("bad.mid"), std::string::npos);
    EXPECT_NE(warnings[1].find("bad.wav"), std::string::npos);
    EXPECT_NE(warnings[2].find("gone.mid"), std::string::npos);
}

} // namespace
} // namespace video
