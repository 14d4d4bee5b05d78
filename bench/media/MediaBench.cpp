// How quickly a tune is heard, and what playing one costs, against baselines
// measured in the same run: a WAV sound through the same mixer for the start,
// the fluidsynth command-line renderer with the same SoundFont, rate, reverb
// and chorus for the CPU.
#include "media/MediaFiles.h"
#include "media/SdlMedia.h"
#include "samplemedia/SampleSounds.h"
#include "tests/support/DiskAudio.h"

#include <SDL_mixer.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace samplemedia;
using namespace testsupport;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100;
constexpr double kDenseSeconds = 10;
constexpr int kRepeats = 5;
constexpr int kSilence = 32; // a block whose peak stays below this (-60 dBFS) is silent

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Watches the driver's output file from its current end for the first block
// that is not silent; the moment it was seen.
class FirstSound {
  public:
    // fromStart: the whole file is new (the output opened with this command).
    explicit FirstSound(const fs::path& file, bool fromStart = false) : file_(file) {
        std::error_code ec;
        pos_ = !fromStart && fs::exists(file_, ec) ? fs::file_size(file_, ec) / 4 * 4 : 0;
    }
    std::optional<Clock::time_point> wait(std::chrono::seconds timeout = std::chrono::seconds(10)) {
        const auto deadline = Clock::now() + timeout;
        std::vector<std::int16_t> block(media::kOutputFrames * 2);
        while (Clock::now() < deadline) {
            std::ifstream in(file_, std::ios::binary);
            in.seekg(static_cast<std::streamoff>(pos_));
            while (in.read(reinterpret_cast<char*>(block.data()),
                           static_cast<std::streamsize>(block.size() * 2))) {
                pos_ += block.size() * 2;
                const bool loud = std::any_of(block.begin(), block.end(), [](std::int16_t s) {
                    return s > kSilence || s < -kSilence;
                });
                if (loud) return Clock::now();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return std::nullopt;
    }

  private:
    fs::path file_;
    std::size_t pos_ = 0;
};

struct StartTimes {
    double coldTune = 0; // the first command: audio, mixer, SoundFont and tune
    double warmTune = 0; // median, with the output open
    double sound = 0;    // median WAV sound, with the output open
};

StartTimes measureStart(const fs::path& dir) {
    StartTimes times;
    const auto tune = dir / "start.mid";
    writeMidi(tune, std::vector<Note>{{72, 0, 1.0, 127}}, 0);
    writeToneWav(dir / "start.wav", 1000, 1.0);
    const auto out = dir / "start.raw";
    DiskAudio disk(out, {}, -1); // the driver's real-time pace, as a sound card
    media::SdlMedia port;

    auto t0 = Clock::now();
    port.mciSendString("open \"" + tune.string() + "\" alias ongaku");
    port.mciSendString("play ongaku notify");
    if (auto heard = FirstSound(out, true).wait()) times.coldTune = ms(*heard - t0);

    std::vector<double> warm, sound;
    for (int i = 0; i < kRepeats; ++i) {
        port.mciSendString("close ongaku");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        FirstSound watch(out);
        t0 = Clock::now();
        port.mciSendString("open \"" + tune.string() + "\" alias ongaku");
        port.mciSendString("play ongaku notify");
        if (auto heard = watch.wait()) warm.push_back(ms(*heard - t0));
    }
    port.mciSendString("close ongaku");
    for (int i = 0; i < kRepeats; ++i) {
        port.sndPlaySound(std::nullopt, 3);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        FirstSound watch(out);
        t0 = Clock::now();
        port.sndPlaySound((dir / "start.wav").string(), 3);
        if (auto heard = watch.wait()) sound.push_back(ms(*heard - t0));
    }
    times.warmTune = median(warm);
    times.sound = median(sound);
    return times;
}

struct Cost {
    double cpu = 0;   // seconds of CPU
    double audio = 0; // seconds of sound produced
};

// Our backend playing the dense tune for kDenseSeconds at the real-time pace.
Cost measureOurs(const fs::path& dir, const fs::path& tune) {
    const auto out = dir / "dense.raw";
    DiskAudio disk(out, {}, -1);
    const double cpu0 = cpuSeconds();
    {
        media::SdlMedia port;
        port.mciSendString("open \"" + tune.string() + "\" alias ongaku");
        port.mciSendString("play ongaku");
        std::this_thread::sleep_for(std::chrono::duration<double>(kDenseSeconds));
        port.mciSendString("close ongaku");
    }
    return {cpuSeconds() - cpu0, double(disk.framesWritten()) / kRate};
}

// Our backend rendering the whole dense tune as fast as the driver takes it,
// as the renderer does, until the mixer reports the end.
Cost measureOursFast(const fs::path& dir, const fs::path& tune) {
    const auto out = dir / "dense-fast.raw";
    DiskAudio disk(out, {}, 0);
    const double cpu0 = cpuSeconds();
    {
        media::SdlMedia port;
        port.mciSendString("open \"" + tune.string() + "\" alias ongaku");
        port.mciSendString("play ongaku");
        while (Mix_PlayingMusic())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        port.mciSendString("close ongaku");
    }
    return {cpuSeconds() - cpu0, double(disk.framesWritten()) / kRate};
}

// The fluidsynth renderer writing the same tune to a file; its CPU as the
// kernel counted it for the child.
Cost measureFluidsynth(const fs::path& dir, const fs::path& tune, const fs::path& soundFont) {
    const auto out = dir / "fluidsynth.raw";
    const std::string rate = std::to_string(media::kOutputRate);
    // The mixer sets FluidSynth's gain to 1.2 at full volume.
    const std::string gain = std::to_string(1.2 * media::kMusicVolume / 128.0);
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execlp("fluidsynth", "fluidsynth", "-n", "-i", "-q", "-R", "1", "-C", "1", "-r",
               rate.c_str(), "-g", gain.c_str(), "-T", "raw", "-O", "s16", "-F", out.c_str(),
               soundFont.c_str(), tune.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) < 0 || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return {};
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    std::error_code ec;
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime),
            double(fs::file_size(out, ec)) / 4 / media::kOutputRate};
}

} // namespace

int main() {
    const auto dir = fs::temp_directory_path() / ("media-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const auto soundFont = media::findSoundFont(media::soundFontCandidates());
    if (!soundFont) {
        std::printf("no General MIDI SoundFont installed\n");
        return 1;
    }

    const auto start = measureStart(dir);
    const double block = 1000.0 * media::kOutputFrames / kRate;
    std::printf("open+play to the first non-silent block (real-time disk driver, %.1f ms blocks)\n",
                block);
    std::printf("  first command, audio cold : %7.1f ms\n", start.coldTune);
    std::printf("  tune, output open (median): %7.1f ms\n", start.warmTune);
    std::printf("  WAV sound, baseline       : %7.1f ms\n", start.sound);
    std::printf("  ratio tune / sound        : %7.2f\n",
                start.sound > 0 ? start.warmTune / start.sound : 0);

    const auto tune = dir / "dense.mid";
    writeDenseMidi(tune, kDenseSeconds);
    const auto ours = measureOurs(dir, tune);
    const auto oursFast = measureOursFast(dir, tune);
    const auto theirs = measureFluidsynth(dir, tune, *soundFont);
    std::printf("dense tune, %.0f s, SoundFont %s, %d Hz, reverb and chorus on\n", kDenseSeconds,
                soundFont->filename().c_str(), media::kOutputRate);
    std::printf("  ours, playing in real time: %6.3f s CPU for %5.2f s of sound\n", ours.cpu,
                ours.audio);
    std::printf("  ours, whole tune at speed : %6.3f s CPU for %5.2f s of sound\n", oursFast.cpu,
                oursFast.audio);
    std::printf("  fluidsynth -F, whole tune : %6.3f s CPU for %5.2f s of sound\n", theirs.cpu,
                theirs.audio);
    if (theirs.cpu <= 0) {
        std::printf("  fluidsynth did not run\n");
        fs::remove_all(dir);
        return 1;
    }
    const double ratio = ours.cpu / theirs.cpu;
    std::printf("  CPU ratio, 10 s playing / fluidsynth render: %5.2f (target at most 1.50: %s)\n",
                ratio, ratio <= 1.5 ? "met" : "missed");
    std::printf("  CPU ratio, same whole tune at speed        : %5.2f\n",
                oursFast.cpu / theirs.cpu);
    fs::remove_all(dir);
    return 0;
}
