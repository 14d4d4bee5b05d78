// album-web on an album of 24 MP photos, 10-second sounds and tunes carried
// over several pages, in two parts measured against baselines in the same run:
//   pictures: the export of the album's pictures (the album with its pictures
//             less the album of its texts alone), against libjpeg-turbo
//             decoding the same photos at the scale they need and encoding
//             them at the output size (what the export cannot do without);
//   audio:    the export of the album's tunes and sounds (less the texts), against the
//             fluidsynth program rendering the same tunes and the ffmpeg
//             program encoding the same sounds and tunes to AAC.
// Then the whole album's file: its size per photo, per second of sound, per
// minute of tune, and in all. The inputs are made once and kept in the work
// folder (the build folder's bench-web by default), keyed by the page count.
//
//   web_export_bench [pages] [work folder]      (10 for a quick run; 100 by default)
#include "bench/viewer/BenchSupport.h"
#include "core/AlbumFile.h"
#include "core/PictureFit.h"
#include "media/MediaFiles.h"
#include "media/SdlMedia.h"
#include "samplemedia/SamplePictures.h"
#include "samplemedia/SampleSounds.h"
#include "web/AudioFile.h"
#include "web/Export.h"
#include "web/Pictures.h"
#include "widgets/Fonts.h"

#include <QApplication>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <jpeglib.h>
#include <regex>
#include <stdexcept>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

namespace fs = std::filesystem;

namespace {

constexpr QSize kPhotoSize(6000, 4000); // 24 MP
constexpr int kTunes = 20;
constexpr double kSoundSeconds = 10;
constexpr double kTuneSeconds = 40;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Inputs made once: a photo, a sound per page, and kTunes tunes.
void makeMedia(const fs::path& media, int pages) {
    const fs::path done = media / "complete";
    if (fs::exists(done)) return;
    fs::create_directories(media);
    std::printf("making the inputs in %s (kept for later runs)…\n", media.c_str());
    std::fflush(stdout);
    for (int p = 1; p <= pages; ++p) {
        samplemedia::writeCameraPhoto(media / ("photo" + std::to_string(p) + ".jpg"), kPhotoSize,
                                      std::uint32_t(1000 + p));
        samplemedia::writeToneWav(media / ("sound" + std::to_string(p) + ".wav"), 220.0 + 7 * p,
                                  kSoundSeconds, 44100, 1, 0.3);
    }
    for (int t = 0; t < kTunes; ++t) {
        std::vector<int> keys;
        for (int i = 0; i < 64; ++i)
            keys.push_back(55 + (i * (t + 3)) % 24);
        samplemedia::writeTestMidi(media / ("tune" + std::to_string(t) + ".mid"), keys,
                                   kTuneSeconds, t % 8);
    }
    std::ofstream(done) << "ok\n";
}

enum Parts { kPictures = 1, kAudio = 2, kAll = 3 };

// The album of the pages with the parts asked for; tunes carried over
// pages / kTunes pages each.
fs::path makeAlbum(const fs::path& dir, const fs::path& media, int pages, int parts) {
    fs::remove_all(dir);
    fs::create_directories(dir / "sozai");
    std::ofstream file(dir / core::kAlbumFileName, std::ios::binary);
    const int run = std::max(1, pages / kTunes);
    for (int p = 1; p <= pages; ++p) {
        core::PageRecord row;
        if (parts & kPictures) {
            row.image = "photo.jpg";
            fs::create_hard_link(media / ("photo" + std::to_string(p) + ".jpg"),
                                 dir / "sozai" / (std::to_string(p) + ".jpg"));
        }
        if (parts & kAudio) {
            row.sound = "sound.wav";
            fs::create_hard_link(media / ("sound" + std::to_string(p) + ".wav"),
                                 dir / "sozai" / (std::to_string(p) + ".wav"));
            if ((p - 1) % run == 0) {
                row.music = "tune.mid";
                fs::create_hard_link(
                    media / ("tune" + std::to_string(((p - 1) / run) % kTunes) + ".mid"),
                    dir / "sozai" / (std::to_string(p) + ".mid"));
            } else {
                row.music = core::kContinuationMarker;
            }
        }
        row.text = "ページ " + std::to_string(p) + "\r\n写真と曲と音の頁です。";
        row.lineCount = core::countLines(row.text);
        const core::PageBlock block = core::writePage(p, row);
        if (!block.ok()) throw std::runtime_error(block.error);
        file << block.bytes;
    }
    return dir;
}

double exportSeconds(const fs::path& album, const fs::path& output) {
    web::ExportRequest request;
    request.album = album;
    request.output = output;
    const auto start = std::chrono::steady_clock::now();
    const web::ExportResult result = web::exportAlbum(request);
    if (!result.ok) throw std::runtime_error(result.error);
    return seconds(start);
}

// libjpeg-turbo: the photo decoded at the largest 1/8 step still at least
// size, scaled to size, encoded.
std::size_t decodeScaleEncode(const fs::path& file, QSize size) {
    FILE* in = std::fopen(file.c_str(), "rb");
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, in);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRX;
    info.scale_num = 1;
    for (int denom = 8; denom >= 1; denom /= 2) {
        info.scale_denom = denom;
        jpeg_calc_output_dimensions(&info);
        if (int(info.output_width) >= size.width() && int(info.output_height) >= size.height())
            break;
    }
    jpeg_start_decompress(&info);
    QImage decoded(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = decoded.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(in);
    return web::encodeJpeg(decoded.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
        .size();
}

std::string which(const std::string& program) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        if (access((dir + program).c_str(), X_OK) == 0) return dir + program;
    return {};
}

// Decoded bytes of the page's data: addresses of one type.
double dataBytes(const std::string& html, const std::string& type) {
    const std::string marker = "data:" + type + ";base64,";
    double total = 0;
    for (std::size_t at = html.find(marker); at != std::string::npos;
         at = html.find(marker, at + 1)) {
        const std::size_t start = at + marker.size();
        total += double(html.find('"', start) - start) * 3 / 4;
    }
    return total;
}

// Decoded bytes of the page's media of a kind: 't' tunes, 's' sounds (each
// stored once, as the source of its player for readers without script).
double audioBytes(const std::string& html, char kind) {
    const std::string marker = std::string("<noscript id=\"source-") + kind;
    double total = 0;
    for (std::size_t at = html.find(marker); at != std::string::npos;
         at = html.find(marker, at + 1)) {
        const std::size_t start = html.find("base64,", at) + 7;
        total += double(html.find('"', start) - start) * 3 / 4;
    }
    return total;
}

} // namespace

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::atoi(argv[1]) : 100;
    const fs::path work = argc > 2 ? fs::path(argv[2]) : fs::path(BENCH_WORK_DIR);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    av_log_set_level(AV_LOG_ERROR);
    QApplication app(argc, argv);
    widgets::registerFontSubstitutions();
    const fs::path media = work / ("media-" + std::to_string(pages));
    makeMedia(media, pages);
    std::printf("album-web on %d pages: %d different 24 MP photos, %d 10-second sounds, %d "
                "tunes of %.0f s\n",
                pages, pages, pages, kTunes, kTuneSeconds);

    // Pictures.
    // The pictures' part: the album with its pictures less the same album
    // without them (the window, the fonts and the file, the same in both).
    const fs::path texts = makeAlbum(work / "texts", media, pages, 0);
    const double textExport = exportSeconds(texts, work / "texts.html");
    const fs::path pictures = makeAlbum(work / "pictures", media, pages, kPictures);
    const double pictureExport = exportSeconds(pictures, work / "pictures.html") - textExport;
    const core::PictureFit<double> fit =
        core::fitPicture<double>(3495, 3015, float(kPhotoSize.width()), float(kPhotoSize.height()));
    const QSize shown(int(fit.width / 15 * web::kPictureRatio),
                      int(fit.height / 15 * web::kPictureRatio));
    auto start = std::chrono::steady_clock::now();
    for (int p = 1; p <= pages; ++p)
        decodeScaleEncode(media / ("photo" + std::to_string(p) + ".jpg"), shown);
    const double pictureBaseline = seconds(start);
    std::printf("pictures: export %.2f s (%.2f s more than the texts alone), libjpeg-turbo decode "
                "at scale + encode at %dx%d %.2f s\n",
                pictureExport + textExport, pictureExport, shown.width(), shown.height(),
                pictureBaseline);
    std::printf("RATIO web pictures / libjpeg-turbo %.2f (at most 1.3)\n",
                pictureExport / pictureBaseline);

    // Audio.
    const fs::path audio = makeAlbum(work / "audio", media, pages, kAudio);
    const double audioExport = exportSeconds(audio, work / "audio.html") - textExport;
    const std::string fluidsynth = which("fluidsynth"), ffmpeg = which("ffmpeg");
    const std::optional<fs::path> font = media::findSoundFont(media::soundFontCandidates());
    if (fluidsynth.empty() || ffmpeg.empty() || !font) {
        std::printf("audio baseline not measured: no fluidsynth, ffmpeg or SoundFont\n");
    } else {
        const fs::path scratch = work / "baseline";
        fs::create_directories(scratch);
        char gain[32];
        std::snprintf(gain, sizeof gain, "%.4f", media::kMusicGain);
        start = std::chrono::steady_clock::now();
        for (int t = 0; t < std::min(kTunes, pages); ++t) {
            const fs::path wav = scratch / ("tune" + std::to_string(t) + ".wav");
            bench::runChild({fluidsynth, "-q", "-n", "-i", "-r", "48000", "-g", gain, "-F",
                             wav.string(), font->string(),
                             (media / ("tune" + std::to_string(t) + ".mid")).string()});
            bench::runChild({ffmpeg, "-v", "error", "-y", "-i", wav.string(), "-c:a", "aac", "-b:a",
                             std::to_string(web::kTuneBitRate), (scratch / "tune.m4a").string()});
        }
        for (int p = 1; p <= pages; ++p)
            bench::runChild({ffmpeg, "-v", "error", "-y", "-i",
                             (media / ("sound" + std::to_string(p) + ".wav")).string(), "-ar",
                             "48000", "-c:a", "aac", "-b:a", std::to_string(web::kSoundBitRate),
                             (scratch / "sound.m4a").string()});
        const double audioBaseline = seconds(start);
        std::printf("audio: export %.2f s, fluidsynth + ffmpeg %.2f s\n", audioExport,
                    audioBaseline);
        std::printf("RATIO web audio / fluidsynth+ffmpeg %.2f (at most 1.2)\n",
                    audioExport / audioBaseline);
    }

    // The whole album.
    const fs::path all = makeAlbum(work / "album", media, pages, kAll);
    const fs::path page = work / ("album-" + std::to_string(pages) + ".html");
    const double allExport = exportSeconds(all, page);
    std::ifstream in(page, std::ios::binary);
    const std::string html((std::istreambuf_iterator<char>(in)), {});
    const double photoBytes = dataBytes(html, "image/jpeg") / pages;
    const double soundSeconds = pages * kSoundSeconds;
    const double tuneMinutes = std::min(kTunes, pages) * kTuneSeconds / 60;
    std::printf("whole album: export %.2f s, file %.1f MB (%s)\n", allExport,
                double(html.size()) / 1e6, page.c_str());
    std::printf("per photo %.0f kB; per second of sound %.1f kB; per minute of tune %.0f kB\n",
                photoBytes / 1e3, audioBytes(html, 's') / soundSeconds / 1e3,
                audioBytes(html, 't') / tuneMinutes / 1e3);
    std::printf("LIMIT photo kB %.0f <= 200: %s\n", photoBytes / 1e3,
                photoBytes <= 200e3 ? "yes" : "NO");
    return 0;
}
