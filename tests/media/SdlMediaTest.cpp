// The real backend, heard through SDL's file-backed audio driver: what it
// plays is read back from the driver's output file, what it records comes from
// a file of a known tone.
#include "media/SdlMedia.h"
#include "media/RecordingSpool.h"
#include "samplemedia/SampleSounds.h"
#include "tests/media/DiskAudioFixture.h"
#include "tests/support/DiskAudio.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace samplemedia;
using namespace testsupport;
using namespace std::chrono_literals;

constexpr int kRate = 44100;
constexpr std::size_t kWindow = kRate / 10; // 100 ms, for tone readings
constexpr int kFlute = 73;                  // nearly a sine: one note, one frequency
constexpr int kLow = 60;                    // 261.6 Hz
constexpr int kHigh = 81;                   // 880 Hz, no harmonic of the low note
constexpr double kHeard = 0.002;            // RMS above which the output is not silent

// Which of two frequencies dominates frames [first, first + count).
bool dominates(const Pcm& pcm, double hz, double other, std::size_t first,
               std::size_t count = kWindow) {
    const double a = toneLevel(pcm, hz, first, count);
    const double b = toneLevel(pcm, other, first, count);
    // The tone must rise above the 0.002 floor and be more than three times the other. So 0.01
    // against 0.003 passes, while 0.01 against 0.004 fails.
    return a > 0.002 && a > 3 * b;
}

// Steps back through whole 20 ms windows of 882 frames and returns the end frame of the last
// audible one. With 2000 frames it tests frames 882 to 1764, then 0 to 882. The partial tail past
// 1764 is never tested.
std::optional<std::size_t> lastSoundFrame(const Pcm& pcm) {
    const std::size_t window = kRate / 50;
    for (std::size_t f = pcm.frames() / window * window; f >= window; f -= window)
        if (rms(pcm, f - window, window) > kHeard) return f;
    return std::nullopt;
}

// Returns the highest RMS over whole 882-frame windows from frame from on. A trailing partial
// window is skipped, and output shorter than one window gives 0.
double loudestWindow(const Pcm& pcm, std::size_t from = 0) {
    double loudest = 0;
    const std::size_t window = kRate / 50;
    for (std::size_t f = from; f + window <= pcm.frames(); f += window)
        loudest = std::max(loudest, rms(pcm, f, window));
    return loudest;
}

class RealAudio : public DiskAudioFixture {
  protected:
    fs::path midi(const std::string& name, std::initializer_list<Note> notes) {
        const auto file = dir / name;
        // A failed write is recorded as a test failure, but the path is returned anyway.
        EXPECT_TRUE(writeMidi(file, std::vector<Note>(notes), kFlute));
        return file;
    }
    // Waits until the output after frame from holds sound, then at least
    // `length` frames more; returns that reading and the onset in it.
    std::pair<Pcm, std::size_t> soundAfter(std::size_t from, std::size_t length = kWindow) {
        std::size_t onset = 0;
        auto pcm = disk->waitFor(
            [&](const Pcm& p) {
                const auto first = firstSoundFrame(p, 0, kHeard);
                if (!first) return false;
                // onset is captured inside the predicate, so it indexes the same reading that
                // waitFor returns.
                onset = *first;
                return p.frames() >= onset + length;
            },
            from);
        EXPECT_TRUE(pcm) << "no sound came out";
        // On a timeout the failure is recorded and an empty Pcm with onset 0 comes back, so
        // callers must not rely on the reading.
        return {pcm.value_or(Pcm{}), onset};
    }
    // The output from frame from on, once it holds `length` frames.
    Pcm outputAfter(std::size_t from, std::size_t length) {
        EXPECT_TRUE(disk->waitForFrames(from + length));
        return disk->read(from);
    }
};

// Both macros print the Result's reason on failure. The do-while makes each use a single
// statement, and r_ ensures the call runs only once.
#define EXPECT_DONE(call)                                                                          \
    do {                                                                                           \
        const auto r_ = (call);                                                                    \
        EXPECT_TRUE(r_.ok()) << r_.reason;                                                         \
    } while (0)
#define ASSERT_DONE(call)                                                                          \
    do {                                                                                           \
        const auto r_ = (call);                                                                    \
        ASSERT_TRUE(r_.ok()) << r_.reason;                                                         \
    } while (0)

TEST_F(RealAudio, TuneSoundsStopSilencesItAndPlayResumesWhereItStopped) {
    startAudio();
    // A short low note is followed by a long high one, so a play that restarted would first sound
    // the low note.
    const auto tune = midi("tune.mid", {{kLow, 0, 0.6, 127}, {kHigh, 0.6, 6.0, 127}});
    ASSERT_DONE(send("open \"" + tune.string() + "\" alias myum"));
    ASSERT_DONE(send("play myum notify"));

    // Stop while the second note sounds.
    const auto second = disk->waitFor([](const Pcm& p) {
        return p.frames() > kWindow &&
               dominates(p, keyHz(kHigh), keyHz(kLow), p.frames() - kWindow);
    });
    ASSERT_TRUE(second) << "the second note never sounded";
    EXPECT_GT(loudestWindow(*second), kHeard);
    ASSERT_DONE(send("stop myum"));
    const auto stoppedAt = disk->framesWritten();

    // Buffers mixed before the stop may still come out; after them, silence.
    const auto afterStop = outputAfter(stoppedAt, kRate);
    // Starting at kRate / 5 skips the first 8820 frames, so only the later 0.8 s of the one-second
    // reading must stay under 1e-4.
    EXPECT_LT(loudestWindow(afterStop, kRate / 5), 1e-4);

    // Play goes on with the second note, not from the first.
    ASSERT_DONE(send("play myum notify"));
    const auto [resumed, onset] = soundAfter(disk->framesWritten());
    EXPECT_TRUE(dominates(resumed, keyHz(kHigh), keyHz(kLow), onset))
        << "high " << toneLevel(resumed, keyHz(kHigh), onset, kWindow) << " low "
        << toneLevel(resumed, keyHz(kLow), onset, kWindow);
    EXPECT_DONE(send("close myum"));
}

TEST_F(RealAudio, TuneThatPlayedToItsEndStartsAgainFromTheBeginning) {
    startAudio();
    const auto tune = midi("tune.mid", {{kLow, 0, 0.5, 127}, {kHigh, 0.5, 0.5, 127}});
    ASSERT_DONE(send("open \"" + tune.string() + "\" Alias ongaku"));
    ASSERT_DONE(send("play ongaku notify"));

    // The player reports the end a few seconds after the last note.
    const auto ended = disk->waitFor([](const Pcm& p) {
        const auto last = lastSoundFrame(p);
        // Waits until the output runs more than five seconds, 220500 frames, past its last audible
        // window.
        return last && p.frames() > *last + 5 * kRate;
    });
    ASSERT_TRUE(ended) << "the tune never ended";
    const auto first = firstSoundFrame(*ended, 0, kHeard);
    ASSERT_TRUE(first);
    // The first play must open with the low note, so the check on the second play has a real start
    // to compare against.
    EXPECT_TRUE(dominates(*ended, keyHz(kLow), keyHz(kHigh), *first));

    ASSERT_DONE(send("play ongaku notify"));
    const auto [again, onset] = soundAfter(disk->framesWritten());
    EXPECT_TRUE(dominates(again, keyHz(kLow), keyHz(kHigh), onset))
        << "low " << toneLevel(again, keyHz(kLow), onset, kWindow) << " high "
        << toneLevel(again, keyHz(kHigh), onset, kWindow);
}

TEST_F(RealAudio, OpenRefusesWhatItCannotPlayAndKeepsTheOpenTune) {
    startAudio();
    // The name says nothing: the content makes it a tune.
    const auto tune = midi("tune.dat", {{kLow, 0, 3.0, 127}});
    const auto other = midi("other.mid", {{kHigh, 0, 1.0, 127}});
    ASSERT_TRUE(writeToneWav(dir / "tone.mid", 440, 0.2));
    const auto open = [&](const fs::path& file, const std::string& alias) {
        return send("open \"" + file.string() + "\" alias " + alias).code;
    };

    EXPECT_EQ(open(dir / "missing.mid", "myum"), media::NoSuchFile);
    // A WAV named .mid is judged by its content and refused as the wrong file type.
    EXPECT_EQ(open(dir / "tone.mid", "myum"), media::WrongFileType);
    ASSERT_EQ(open(tune, "myum"), media::Done);
    EXPECT_EQ(open(tune, "myum"), media::AliasInUse);
    // MYUM clashes with myum, so aliases compare regardless of letter case.
    EXPECT_EQ(open(other, "MYUM"), media::AliasInUse);
    // A fresh alias still fails while a tune is open: a second tune is reported as busy.
    EXPECT_EQ(open(other, "ongaku"), media::TuneBusy);
    EXPECT_EQ(send("open new alias myum type waveaudio").code, media::AliasInUse);

    // The first device is untouched by the refused opens.
    ASSERT_DONE(send("play myum notify"));
    const auto [heard, onset] = soundAfter(0);
    EXPECT_TRUE(dominates(heard, keyHz(kLow), keyHz(kHigh), onset));

    EXPECT_DONE(send("close myum"));
    EXPECT_EQ(send("close myum").code, media::NoSuchAlias);
    for (const char* text : {"play myum", "stop myum", "record myum", "save myum /tmp/x.wav"})
        EXPECT_EQ(send(text).code, media::NoSuchAlias) << text;
    // After the close, commands on the alias report NoSuchAlias. An unknown verb and an empty
    // command give BadCommand instead.
    EXPECT_EQ(send("rewind myum").code, media::BadCommand);
    EXPECT_EQ(send("").code, media::BadCommand);

    // With the tune closed, another may open.
    EXPECT_EQ(open(other, "ongaku"), media::Done);
}

TEST_F(RealAudio, WavPlaysAndNullPathStopsIt) {
    startAudio();
    ASSERT_TRUE(writeToneWav(dir / "tone.wav", 1500, 6.0));
    // With flags 3 the call returns while the tone plays. The synchronous test below passes 2,
    // which the test expects to wait until the sound ends.
    ASSERT_DONE(port->sndPlaySound((dir / "tone.wav").string(), 3));
    const auto playing = disk->waitFor([](const Pcm& p) {
        return p.frames() > kWindow && toneLevel(p, 1500, p.frames() - kWindow, kWindow) > 0.2;
    });
    ASSERT_TRUE(playing) << "the sound never played";

    ASSERT_DONE(port->sndPlaySound(std::nullopt, 3));
    const auto stoppedAt = disk->framesWritten();
    // The first 0.2 s after the stop are skipped, leaving time for buffers mixed before it.
    EXPECT_LT(loudestWindow(outputAfter(stoppedAt, kRate), kRate / 5), 1e-4);
}

TEST_F(RealAudio, SoundThatIsNoWavePlaysNothing) {
    startAudio();
    // A silent sound opens the output, so that silence afterwards means something.
    ASSERT_TRUE(writeToneWav(dir / "silent.wav", 1000, 0.05, kRate, 1, 0.0));
    ASSERT_DONE(port->sndPlaySound((dir / "silent.wav").string(), 3));
    // Waiting for 4410 frames makes sure the output is running before the refused sound is tried.
    ASSERT_TRUE(disk->waitForFrames(kRate / 10));

    // The mixer would play a MIDI file handed to it as a sound.
    midi("tune.wav", {{kLow, 0, 1.0, 127}});
    EXPECT_EQ(port->sndPlaySound((dir / "tune.wav").string(), 3).code, media::WrongFileType);
    const auto refusedAt = disk->framesWritten();
    // The whole second after the refusal must be quiet, with no frames skipped.
    EXPECT_LT(loudestWindow(outputAfter(refusedAt, kRate)), 1e-4);

    EXPECT_EQ(port->sndPlaySound((dir / "missing.wav").string(), 3).code, media::NoSuchFile);
    // A bare name found in neither lookup folder also gives NoSuchFile.
    EXPECT_EQ(port->sndPlaySound("no-such-sound-here.wav", 2).code, media::NoSuchFile);
    EXPECT_DONE(port->sndPlaySound(std::nullopt, 3));
}

TEST_F(RealAudio, SynchronousPlayReturnsWhenTheSoundHasEnded) {
    startAudio(-1); // the driver's own real-time pace
    constexpr double seconds = 0.4;
    ASSERT_TRUE(writeToneWav(dir / "beep.wav", 1000, seconds));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_DONE(port->sndPlaySound((dir / "beep.wav").string(), 2));
    const auto took = std::chrono::steady_clock::now() - start;
    // A call that waits for the end must take at least the 0.4 s the sound lasts.
    EXPECT_GE(took, std::chrono::milliseconds(static_cast<int>(seconds * 1000)));

    // All of it is out by the time the call returns.
    const auto out = disk->read();
    const auto first = firstSoundFrame(out, 0, kHeard, 0.005);
    const auto last = lastSoundFrame(out);
    ASSERT_TRUE(first && last);
    // Allowing 20 ms for the edges, at least 0.38 s, or 16758 frames, must lie between the first
    // and last audible frames written by the time the call returns.
    EXPECT_GE(*last - *first, static_cast<std::size_t>((seconds - 0.02) * kRate));
    EXPECT_GT(toneLevel(out, 1000, *first, kWindow), 0.2);
}

TEST_F(RealAudio, TuneAndSoundPlayTogether) {
    startAudio();
    const auto tune = midi("tune.mid", {{kLow, 0, 4.0, 127}});
    ASSERT_TRUE(writeToneWav(dir / "tone.wav", 3000, 4.0));
    ASSERT_DONE(send("open \"" + tune.string() + "\" alias ongaku"));
    ASSERT_DONE(send("play ongaku"));
    ASSERT_DONE(port->sndPlaySound((dir / "tone.wav").string(), 3));
    // Both must show in the same latest 100 ms: the note above 0.002 and the 3000 Hz sound above
    // 0.2.
    const auto both = disk->waitFor([](const Pcm& p) {
        if (p.frames() < kWindow) return false;
        const auto w = p.frames() - kWindow;
        return toneLevel(p, keyHz(kLow), w, kWindow) > 0.002 &&
               toneLevel(p, 3000, w, kWindow) > 0.2;
    });
    EXPECT_TRUE(both) << "tune and sound were never heard at once";
}

TEST_F(RealAudio, DenseTuneDoesNotClip) {
    startAudio(0);
    ASSERT_TRUE(writeDenseMidi(dir / "dense.mid", 4.0));
    ASSERT_DONE(send("open \"" + (dir / "dense.mid").string() + "\" alias ongaku"));
    ASSERT_DONE(send("play ongaku"));
    // Five seconds after onset, 220500 frames, is longer than the four-second tune, so the whole
    // tune is checked for clipping.
    const auto [out, onset] = soundAfter(0, 5 * kRate);
    // The loudness check comes first, so a silent output cannot pass the clip count.
    EXPECT_GT(loudestWindow(out), 0.05) << "the tune is too quiet to judge";
    EXPECT_EQ(countClipped(out), 0u);
}

class Recording : public RealAudio {
  protected:
    void SetUp() override {
        RealAudio::SetUp();
        // Every recording test feeds the driver a one-second 1000 Hz mono tone from in.raw as its
        // input.
        ASSERT_TRUE(writeToneRaw(dir / "in.raw", 1000, 1.0, kRate, 1, 0.5));
        startAudio(2, dir / "in.raw");
    }
    // The files in the test's folder but the driver's output.
    std::set<fs::path> files() const {
        std::set<fs::path> all;
        // The walk is recursive, so files left behind in subfolders such as my sounds are counted
        // too.
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.path() != disk->output()) all.insert(e.path());
        return all;
    }
    // The disk driver reads its input much faster than real time; this is
    // long enough for the whole tone even on a busy machine.
    static void recordAWhile() { std::this_thread::sleep_for(1500ms); }
};

TEST_F(Recording, SavesTheToneItHeardToAPathWithBlanks) {
    fs::create_directories(dir / "my sounds");
    const auto target = dir / "my sounds" / "録音 の テスト.wav";
    // An older file already sits at the target, in a folder with a blank and under a non-ASCII
    // name, so save must replace it.
    std::ofstream(target) << "an older file of that name";

    ASSERT_DONE(send("open new alias roku type waveaudio"));
    ASSERT_DONE(send("record roku"));
    recordAWhile();
    ASSERT_DONE(send("stop roku"));
    ASSERT_DONE(send("save roku " + target.string()));
    ASSERT_DONE(send("close roku"));

    const auto wav = readWav(target);
    ASSERT_TRUE(wav) << "no WAV at " << target;
    EXPECT_EQ(wav->format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(wav->pcm.channels, 1);
    EXPECT_EQ(wav->pcm.rate, kRate);
    const auto onset = firstSoundFrame(wav->pcm, 0, 0.05);
    ASSERT_TRUE(onset) << "the recording is silent";
    const auto half = static_cast<std::size_t>(kRate / 2);
    // A strong 1000 Hz level and almost nothing at 1500 Hz over half a second from onset show that
    // the input tone was recorded, not noise.
    EXPECT_GT(toneLevel(wav->pcm, 1000, *onset, half), 0.4);
    EXPECT_LT(toneLevel(wav->pcm, 1500, *onset, half), 0.02);
    // No .part file may be left beside the target.
    EXPECT_EQ(files().count(fs::path(target.string() + ".part")), 0u);
}

TEST_F(Recording, ARecordingStoppedSoonOnABusyMachineStillLands) {
    // More threads than cores spin at the test's own priority, so the capture
    // thread runs late, as it does while builds run beside the editor.
    std::atomic<bool> spinning = true;
    std::vector<std::thread> busy;
    for (unsigned i = 0; i < 2 * std::max(2u, std::thread::hardware_concurrency()); ++i)
        busy.emplace_back([&spinning] {
            while (spinning.load(std::memory_order_relaxed)) {
            }
        });
    const auto target = dir / "busy.wav";
    ASSERT_DONE(send("open new alias roku type waveaudio"));
    ASSERT_DONE(send("record roku"));
    // Only 20 ms pass before the stop, while the busy threads delay the capture thread.
    std::this_thread::sleep_for(20ms);
    const media::Result stopped = send("stop roku");
    const media::Result saved = send("save roku " + target.string());
    // close's result is ignored. The busy threads are stopped and joined before any assertion,
    // because a failing ASSERT returns early and destroying a thread that is still joinable
    // terminates the process.
    send("close roku");
    spinning = false;
    for (std::thread& thread : busy)
        thread.join();
    ASSERT_DONE(stopped);
    ASSERT_DONE(saved);
    const auto wav = readWav(target);
    ASSERT_TRUE(wav) << "no WAV at " << target;
    // At least one frame must reach the file despite the short, delayed recording.
    EXPECT_GT(wav->pcm.frames(), 0u);
}

TEST_F(Recording, CloseWithoutSaveWritesNothing) {
    const auto before = files();
    ASSERT_DONE(send("open new alias roku type waveaudio"));
    ASSERT_DONE(send("record roku"));
    recordAWhile();
    ASSERT_DONE(send("stop roku"));
    ASSERT_DONE(send("close roku"));
    // Once the alias is closed it is gone, so a late save cannot write anything.
    EXPECT_EQ(send("save roku " + (dir / "late.wav").string()).code, media::NoSuchAlias);
    EXPECT_EQ(files(), before);
}

TEST_F(Recording, ASpoolHoldsWhatWasSavedAndADroppedRecordingWritesNothingElse) {
    const auto before = files();
    const auto spool = dir / "spool.wav";
    const auto target = dir / "saved.wav";
    // spoolRecording is accepted only between open and record. An unknown alias gives NoSuchAlias,
    // and a recording already running gives WrongDevice.
    EXPECT_EQ(port->spoolRecording("roku", spool.string()).code, media::NoSuchAlias);
    ASSERT_DONE(send("open new alias roku type waveaudio"));
    ASSERT_DONE(port->spoolRecording("roku", spool.string()));
    ASSERT_DONE(send("record roku"));
    EXPECT_EQ(port->spoolRecording("roku", spool.string()).code, media::WrongDevice);
    recordAWhile();
    ASSERT_DONE(send("stop roku"));
    ASSERT_DONE(send("save roku " + target.string()));
    ASSERT_DONE(send("close roku"));
    // Valid as it stands: no mending needed after a stop.
    const auto wav = readWav(spool);
    ASSERT_TRUE(wav) << "the spool is no WAV";
    // The spool and the saved file must hold the same sound, whatever chunks either file carries.
    EXPECT_TRUE(media::sameWaveSound(spool, target));

    // Dropped: stopped and closed unsaved, it leaves its spool and nothing else.
    fs::remove(target);
    ASSERT_DONE(send("open new alias roku type waveaudio"));
    ASSERT_DONE(port->spoolRecording("roku", spool.string()));
    ASSERT_DONE(send("record roku"));
    recordAWhile();
    ASSERT_DONE(send("stop roku"));
    ASSERT_DONE(send("close roku"));
    // The second run saves nothing, so the only new file in the folder is the spool, now holding
    // the newer recording.
    auto expected = before;
    expected.insert(spool);
    EXPECT_EQ(files(), expected);
    const auto dropped = readWav(spool);
    ASSERT_TRUE(dropped);
    const auto onset = firstSoundFrame(dropped->pcm, 0, 0.05);
    ASSERT_TRUE(onset) << "the spool is silent";
    EXPECT_GT(toneLevel(dropped->pcm, 1000, *onset, kRate / 2), 0.4);
}

TEST_F(Recording, SaveOfAnEmptyRecordingFailsAndWritesNothing) {
    const auto before = files();
    ASSERT_DONE(send("open new alias roku type waveaudio"));
    // Saving right after open finds nothing recorded, and the folder must be left as it was.
    EXPECT_EQ(send("save roku " + (dir / "empty.wav").string()).code, media::NothingRecorded);
    EXPECT_DONE(send("close roku"));
    EXPECT_EQ(files(), before);
}

// Sets one environment variable for a scope.
class ScopedEnv {
  public:
    // Keeps the old value, if there is one, so the destructor can restore it or remove the
    // variable. name_ points at the caller's string, which must outlive the object.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(RealAudio, WithoutASoundDeviceEveryCommandWorksSilently) {
    // The variable names a driver that does not exist. The test expects the port to end up on the
    // dummy driver and still accept every tune and sound command.
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    // The port is rebuilt while the variable is set.
    port = std::make_unique<media::SdlMedia>();
    const auto tune = midi("tune.mid", {{kLow, 0, 0.3, 127}});
    ASSERT_TRUE(writeToneWav(dir / "beep.wav", 1000, 0.2));

    EXPECT_DONE(send("open \"" + tune.string() + "\" Alias ongaku"));
    EXPECT_EQ(port->driverName(), "dummy");
    EXPECT_DONE(send("play ongaku notify"));
    EXPECT_DONE(send("stop ongaku"));
    EXPECT_DONE(send("close ongaku"));
    EXPECT_DONE(port->sndPlaySound((dir / "beep.wav").string(), 2)); // returns, never hangs
    EXPECT_DONE(port->sndPlaySound(std::nullopt, 2));

    // No microphone: the recording saves nothing.
    EXPECT_DONE(send("open new alias roku type waveaudio"));
    // record reports NoCapture, yet stop and close still succeed, and save then finds nothing
    // recorded.
    EXPECT_EQ(send("record roku").code, media::NoCapture);
    EXPECT_DONE(send("stop roku"));
    EXPECT_EQ(send("save roku " + (dir / "rec.wav").string()).code, media::NothingRecorded);
    EXPECT_DONE(send("close roku"));
    EXPECT_FALSE(fs::exists(dir / "rec.wav"));
}

TEST_F(RealAudio, WithoutASoundFontTunesFailAndSoundsStillPlay) {
    // disk is rebuilt without an input file, and the port gets a soundfont list holding only a
    // file that is never created.
    disk = std::make_unique<DiskAudio>(dir / "out.raw", fs::path{}, 2);
    port = std::make_unique<media::SdlMedia>(std::vector<fs::path>{dir / "none.sf2"});
    const auto tune = midi("tune.mid", {{kLow, 0, 0.3, 127}});
    // Opening a tune reports NoSoundFont. The failed open leaves no alias behind, so play reports
    // NoSuchAlias.
    EXPECT_EQ(send("open \"" + tune.string() + "\" alias myum").code, media::NoSoundFont);
    EXPECT_EQ(send("play myum").code, media::NoSuchAlias);

    ASSERT_TRUE(writeToneWav(dir / "tone.wav", 1500, 2.0));
    ASSERT_DONE(port->sndPlaySound((dir / "tone.wav").string(), 3));
    const auto [heard, onset] = soundAfter(0);
    // WAV playback works without a soundfont and is heard at 1500 Hz.
    EXPECT_GT(toneLevel(heard, 1500, onset, kWindow), 0.2);
}

} // namespace
