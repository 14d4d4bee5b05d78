// album-video on a 100-page album of 24 MP photos, tunes and 10-second sounds,
// against Debian's ffmpeg program encoding the same rendered pages and the same
// audio with the same settings, in the same run. Also: the export's speed as a
// multiple of the video's length, its peak memory against a 10-page album's,
// and the file size per minute. With --settings, the x264 presets and tunings
// on the same pages, which chose the export's settings.
//
//   video_export_bench [work folder] [pages] [rounds] [soundfont]
//   video_export_bench --settings [work folder]
#include "bench/viewer/BenchSupport.h"
#include "core/AlbumFile.h"
#include "exportfloor/PageRenderer.h"
#include "media/MediaFiles.h"
#include "media/SdlMedia.h"
#include "samplemedia/SamplePictures.h"
#include "samplemedia/SampleSounds.h"
#include "video/Export.h"
#include "video/Frames.h"
#include "video/SoundTrack.h"
#include "widgets/Fonts.h"

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sndfile.h>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;
using bench::ChildRun;
using bench::runChild;

namespace {

constexpr QSize kPhotoSize(6000, 4000); // 24 MP
// Only four photos are written; makeAlbum hard-links photo p % 4 under each page's name, so page 4
// uses photo0 and page 5 uses photo1.
constexpr int kDistinctPhotos = 4;
constexpr int kTuneEvery = 5; // a new tune every fifth page, carried on between
constexpr double kSoundSeconds = 10;

// The least disturbed of several runs: the one of least wall time.
ChildRun best(const std::vector<ChildRun>& runs) {
    // Only a strictly smaller wall time replaces the pick, so a tie keeps the earlier run; the
    // vector must hold at least one run.
    ChildRun b = runs.front();
    for (const ChildRun& r : runs)
        if (r.seconds < b.seconds) b = r;
    return b;
}

// The three folders are tried in this order and the first executable match wins; an empty result
// is what main reads as having no ffmpeg.
std::string which(const std::string& program) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        if (access((dir + program).c_str(), X_OK) == 0) return dir + program;
    return {};
}

// Media shared by both albums, made once: photos, tunes, sounds.
void makeMedia(const fs::path& media, int pages) {
    fs::create_directories(media);
    for (int i = 0; i < kDistinctPhotos; ++i)
        samplemedia::writeCameraPhoto(media / ("photo" + std::to_string(i) + ".jpg"), kPhotoSize,
                                      std::uint32_t(300 + i));
    const int keys[] = {60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62};
    // One MIDI file per tune page, for pages 1, 6, 11 and so on; 100 pages give 20 files, matching
    // the p % kTuneEvery == 1 test in makeAlbum.
    for (int p = 1; p <= pages; p += kTuneEvery)
        samplemedia::writeTestMidi(media / (std::to_string(p) + ".mid"), keys, 50, p % 8);
    for (int i = 0; i < 4; ++i)
        samplemedia::writeToneWav(media / ("tone" + std::to_string(i) + ".wav"), 440.0 * (i + 2),
                                  kSoundSeconds, 44100, 1, 0.3);
}

// An album of pages: photo, tune or "true", a 10-second sound and text each.
fs::path makeAlbum(const fs::path& dir, const fs::path& media, int pages) {
    // The album's sozai folder gets hard links to the media, so the media and album folders must
    // share a filesystem or create_hard_link throws.
    fs::create_directories(dir / "sozai");
    core::PageTable table{};
    std::ofstream file(dir / core::kAlbumFileName, std::ios::binary);
    for (int p = 1; p <= pages; ++p) {
        core::PageRecord& row = table[p];
        row.image = std::to_string(p) + ".jpg";
        // Pages without their own tune carry "true" in its place, so the tune started on page 1,
        // 6, … is carried on.
        row.music = p % kTuneEvery == 1 ? std::to_string(p) + ".mid" : "true";
        row.sound = std::to_string(p) + ".wav";
        row.text = "ページ " + std::to_string(p) + "\r\n写真と曲と音";
        row.lineCount = core::countLines(row.text);
        // Page p takes photo p % 4 and tone p % 4, so every page still has a file under its own
        // name without a copy.
        fs::create_hard_link(media / ("photo" + std::to_string(p % kDistinctPhotos) + ".jpg"),
                             dir / "sozai" / row.image);
        fs::create_hard_link(media / ("tone" + std::to_string(p % 4) + ".wav"),
                             dir / "sozai" / row.sound);
        // Only tune pages link a .mid; a page carrying the marker has no file to link.
        if (row.music != core::kContinuationMarker)
            fs::create_hard_link(media / row.music, dir / "sozai" / row.music);
        const core::PageBlock block = core::writePage(p, table[p]);
        // A page that cannot be encoded stops the album with its error, leaving data written for
        // the earlier pages in the file.
        if (!block.ok()) throw std::runtime_error(block.error);
        file << block.bytes;
    }
    return dir;
}

// The baseline's input: every page as the export draws it, with its duration
// for ffmpeg's concat demuxer, and the export's audio in one WAV file.
fs::path writeBaselineInput(const fs::path& album, const fs::path& dir,
                            const std::optional<fs::path>& soundFont) {
    fs::create_directories(dir);
    const core::AlbumFolderRead read = core::readAlbumFolder(album);
    exportfloor::PageRenderer renderer(read);
    // The same sound plans, at the default page length, give the page durations and the audio, so
    // the baseline's frames and track match the export's.
    const auto plans = exportfloor::planSounds(read.read.pages, read.read.pageCount, read.dir,
                                               core::kDefaultPageSeconds, {});
    const std::vector<video::PageFrames> frames = video::pageFrames(plans);
    std::ofstream list(dir / "pages.txt");
    for (const video::PageFrames& plan : frames) {
        const fs::path png = dir / ("page" + std::to_string(plan.page) + ".png");
        renderer.render(plan.page, video::kPixelRatio).save(QString::fromStdString(png), "PNG", 90);
        // Each page is listed with its length in seconds, frames over the frame rate; 275 frames
        // at a rate of 25 give 11 s.
        list << "file '" << png.string() << "'\nduration "
             << double(plan.frames) / video::kFrameRate << "\n";
    }
    // The concat demuxer uses the last entry's duration only when a further file follows it, so
    // the last page is listed once more without one; plans must not be empty.
    list << "file '" << (dir / ("page" + std::to_string(plans.back().page) + ".png")).string()
         << "'\n";

    // Stereo 32-bit float WAV at the export's audio rate, so ffmpeg reads the same samples the
    // export mixes.
    SF_INFO info{};
    info.samplerate = video::kAudioRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* wav = sf_open((dir / "audio.wav").c_str(), SFM_WRITE, &info);
    video::SoundTrack track(soundFont, media::kMusicGain, {});
    // Samples per channel per block, written in blocks so a page's audio need not be held whole.
    constexpr int kChunk = 9600;
    std::vector<float> l(kChunk), r(kChunk), both(2 * kChunk);
    for (std::size_t p = 0; p < plans.size(); ++p) {
        track.beginPage(plans[p]);
        // A page's samples are its frames times samples per frame; at 48000 Hz and 25 fps that is
        // 1920 per frame, so 11 frames give 21120.
        const std::int64_t total = frames[p].frames * (video::kAudioRate / video::kFrameRate);
        for (std::int64_t at = 0; at < total; at += kChunk) {
            // The last block is shorter: 21120 samples go as 9600, 9600 and 1920.
            const int n = int(std::min<std::int64_t>(kChunk, total - at));
            // The samples still left in the page go along with each block.
            track.render(l.data(), r.data(), n, total - at);
            // Left and right are interleaved into frames, the layout sf_writef_float writes.
            for (int i = 0; i < n; ++i) {
                both[2 * i] = l[i];
                both[2 * i + 1] = r[i];
            }
            sf_writef_float(wav, both.data(), n);
        }
    }
    sf_close(wav);
    return dir;
}

std::vector<std::string> ffmpegArgs(const std::string& ffmpeg, const fs::path& input,
                                    const video::Mp4Settings& s, const fs::path& output) {
    // Input 0 is the page list (-safe 0 lets it hold absolute paths), input 1 the WAV; the filter
    // then scales, converts to 4:2:0 and fixes 25 fps before x264 and AAC at 48 kHz.
    return {
        ffmpeg, "-v", "error", "-y", "-f", "concat", "-safe", "0", "-i",
        (input / "pages.txt").string(), "-i", (input / "audio.wav").string(),
        // The export's conversion: area averaging into BT.709, limited range.
        "-vf",
        "scale=out_color_matrix=bt709:out_range=tv:flags=area+accurate_rnd,format=yuv420p,fps=25",
        "-c:v", "libx264", "-preset", s.preset, "-tune", s.tune, "-crf", std::to_string(s.crf),
        "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range",
        "tv", "-c:a", "aac", "-b:a", std::to_string(s.audioBitRate), "-ar", "48000", "-movflags",
        "+faststart", "-f", "mp4", output.string()};
}

double sizeMB(const fs::path& file) {
    // Decimal megabytes, as the MB/minute and kB columns take them.
    return double(fs::file_size(file)) / 1e6;
}

int settingsRun(const fs::path& work, const std::string& ffmpeg) {
    // The sample's kind of pages: one photo, the rest text; 60 s each.
    const fs::path media = work / "media";
    // Four pages of media and album; the settings run needs no 10-page album.
    makeMedia(media, 4);
    const fs::path album = makeAlbum(work / "album", media, 4);
    const fs::path input = writeBaselineInput(album, work / "input",
                                              media::findSoundFont(media::soundFontCandidates()));
    std::printf(
        "x264 settings on 4 pages of 11 s (a 24 MP photo, text), CRF 18, encoded by ffmpeg:\n");
    std::printf("%-10s %-11s %9s %9s\n", "preset", "tune", "wall s", "size kB");
    for (const char* preset : {"ultrafast", "superfast", "veryfast", "faster", "medium"})
        for (const char* tune : {"stillimage", "film"}) {
            // Every combination starts from the export's stills settings at CRF 18 and changes
            // only preset and tune; each run overwrites settings.mp4 before its size is read.
            video::Mp4Settings s = video::Mp4Settings::stills(0, 0);
            s.preset = preset;
            s.tune = tune;
            const fs::path out = work / "settings.mp4";
            const ChildRun run = runChild(ffmpegArgs(ffmpeg, input, s, out));
            std::printf("%-10s %-11s %9.2f %9.0f\n", preset, tune, run.seconds, sizeMB(out) * 1000);
        }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Pages render without a display unless the caller has chosen a platform.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    widgets::registerFontSubstitutions();
    std::vector<std::string> args(argv + 1, argv + argc);
    // --settings is taken only as the first argument; the rest shift down one place.
    const bool settings = !args.empty() && args[0] == "--settings";
    if (settings) args.erase(args.begin());
    // Used only when no work folder is given; it and its contents are removed when main returns.
    QTemporaryDir temp;
    const fs::path work = args.size() > 0 ? fs::path(args[0]) : fs::path(temp.path().toStdString());
    // std::stoi throws on a page or round count that is not a number.
    const int pages = args.size() > 1 ? std::stoi(args[1]) : 100;
    const int rounds = args.size() > 2 ? std::stoi(args[2]) : 2;
    // The SoundFont weighs on the peak memory: FluidSynth holds the whole font.
    const std::optional<fs::path> soundFont =
        args.size() > 3 ? std::optional<fs::path>(args[3])
                        : media::findSoundFont(media::soundFontCandidates());
    const std::string ffmpeg = which("ffmpeg");
    if (ffmpeg.empty()) {
        std::printf("not measured: no ffmpeg program\n");
        // A machine without ffmpeg ends with status 0 and nothing measured, not as a failure.
        return 0;
    }
    if (settings) return settingsRun(work, ffmpeg);

    const std::string exporter = ALBUM_KIT_DIR "/album-video";
    const int smallPages = 10;
    std::printf("Making %d pages of media (24 MP photos, tunes, %g s sounds)...\n", pages,
                kSoundSeconds);
    std::fflush(stdout);
    makeMedia(work / "media", pages);
    const fs::path big = makeAlbum(work / "big", work / "media", pages);
    const fs::path small = makeAlbum(work / "small", work / "media", smallPages);
    const fs::path input = writeBaselineInput(big, work / "input", soundFont);
    std::vector<std::string> fontArgs;
    if (soundFont) {
        // With the error code neither canonical nor file_size throws, so a font path that cannot
        // be resolved still prints.
        std::error_code ec;
        std::printf("SoundFont: %s (%.1f MB)\n", fs::canonical(*soundFont, ec).c_str(),
                    double(fs::file_size(*soundFont, ec)) / 1e6);
        fontArgs = {"--soundfont", soundFont->string()};
    }
    // The export gets the same SoundFont as the baseline audio, since the font's size weighs on
    // its memory.
    auto exportArgs = [&](const fs::path& album, const fs::path& mp4) {
        std::vector<std::string> a = {exporter, "--quiet"};
        a.insert(a.end(), fontArgs.begin(), fontArgs.end());
        a.insert(a.end(), {album.string(), mp4.string()});
        return a;
    };

    // The export and the baseline take turns, so that other work on the
    // machine weighs on both alike; the fastest round of each counts.
    std::vector<ChildRun> exports, baselines;
    for (int round = 0; round < rounds; ++round) {
        exports.push_back(runChild(exportArgs(big, work / "big.mp4")));
        // The baseline encodes the pre-rendered pages and audio with the export's stills settings,
        // so the gap is the export's own rendering and mixing.
        baselines.push_back(runChild(
            ffmpegArgs(ffmpeg, input, video::Mp4Settings::stills(0, 0), work / "baseline.mp4")));
    }
    const ChildRun exportBig = best(exports);
    const ChildRun baseline = best(baselines);
    // The 10-page album is exported once, after the rounds, for the memory comparison only.
    const ChildRun exportSmall = runChild(exportArgs(small, work / "small.mp4"));

    double videoSeconds = 0;
    {
        // The video's length is computed again from the big album's plans, the same way the
        // baseline list was built.
        const core::AlbumFolderRead read = core::readAlbumFolder(big);
        for (const auto& plan : video::pageFrames(exportfloor::planSounds(
                 read.read.pages, read.read.pageCount, read.dir, core::kDefaultPageSeconds, {})))
            videoSeconds += double(plan.frames) / video::kFrameRate;
    }
    // The length in minutes turns the file sizes into MB per minute of video.
    const double minutes = videoSeconds / 60;
    std::printf("\n%d pages, %.0f s of video (1060 x 756, 25 fps, AAC 48 kHz stereo)\n", pages,
                videoSeconds);
    std::printf("fastest of %d rounds each\n", rounds);
    std::printf("%-44s %8s %8s %8s %10s\n", "", "wall s", "cpu s", "peak MB", "MB/minute");
    std::printf("%-44s %8.1f %8.1f %8.1f %10.2f\n", "album-video, whole export", exportBig.seconds,
                exportBig.cpu, exportBig.peakMB, sizeMB(work / "big.mp4") / minutes);
    std::printf("%-44s %8.1f %8.1f %8.1f %10.2f\n", "ffmpeg, same frames and audio, same settings",
                baseline.seconds, baseline.cpu, baseline.peakMB,
                sizeMB(work / "baseline.mp4") / minutes);
    std::printf("%-44s %8.1f %8.1f %8.1f\n", "album-video, 10-page album", exportSmall.seconds,
                exportSmall.cpu, exportSmall.peakMB);
    const double timeRatio = exportBig.seconds / baseline.seconds;
    // Speed is video seconds per export second; 1100 s of video made in 200 s gives 5.5 x, which
    // passes the target of 5.
    const double speed = videoSeconds / exportBig.seconds;
    // Peak memory of the whole album over that of 10 pages; 180 MB against 160 MB gives 1.125,
    // under the 1.2 limit.
    const double memoryRatio = exportBig.peakMB / exportSmall.peakMB;
    std::printf("\nRATIO album-video / ffmpeg time: %.2f (target at most 1.1: %s)\n", timeRatio,
                bench::verdict(timeRatio, 1.1));
    std::printf("RATIO album-video / ffmpeg processor time: %.2f\n", exportBig.cpu / baseline.cpu);
    // Unlike the ratios, this target is a floor, so it is checked here with >= and not through
    // bench::verdict.
    std::printf("RATIO video length / export time: %.1f x (target at least 5: %s)\n", speed,
                speed >= 5 ? "ok" : "NOT MET");
    std::printf("LIMIT peak memory, %d pages: %.1f MB (target under 300: %s)\n", pages,
                exportBig.peakMB, exportBig.peakMB < 300 ? "ok" : "NOT MET");
    std::printf("RATIO peak memory %d pages / %d pages: %.2f (target at most 1.2: %s)\n", pages,
                smallPages, memoryRatio, bench::verdict(memoryRatio, 1.2));
    return 0;
}
