// Album build of pages of 12 MP HEIC photos (Display P3, like a phone's)
// against two heif-convert processes side by side over the same files at the
// same JPEG quality, in the same run; peak memory of the build; the build of
// the same album from JPEGs, for scale; and the figures behind the JPEG
// quality search (sampled against searched whole).
//
//   phone_build_bench [photos] [work folder]     (photos: default 100)
//
// The work folder (default: a new folder in the temporary directory) needs
// about 1 GB free for 100 photos; it is removed at the end.
#include "albumbuild/AlbumBuild.h"
#include "core/AlbumFile.h"
#include "photos/JpegQuality.h"
#include "photos/Photo.h"
#include "samplemedia/SamplePhotos.h"
#include "samplemedia/SamplePictures.h"

#include <QImage>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr QSize kPhotoSize(4032, 3024); // 12 MP, a phone's
constexpr int kDistinctPhotos = 4;      // written once each, stored under every page's name
constexpr int kHeicQuality = 50;

struct Run {
    double seconds = 0;
    double peakMB = 0; // the children's largest resident set
    bool ok = false;
};

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs work in children, all at once; their time and the largest peak memory.
Run inChildren(const std::vector<std::function<bool()>>& work) {
    const double began = now();
    std::vector<pid_t> children;
    for (const auto& job : work) {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(job() ? 0 : 1);
        children.push_back(child);
    }
    Run run{0, 0, true};
    for (pid_t child : children) {
        int status = 0;
        rusage usage{};
        ::wait4(child, &status, 0, &usage);
        run.ok = run.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        run.peakMB = std::max(run.peakMB, double(usage.ru_maxrss) / 1024);
    }
    run.seconds = now() - began;
    return run;
}

albumbuild::BuildRequest albumOf(const std::vector<fs::path>& pictures, const fs::path& start,
                                 const fs::path& viewer) {
    albumbuild::BuildRequest request{};
    request.pageCount = int(pictures.size());
    request.startDir = start;
    request.viewerProgram = viewer;
    for (int p = 1; p <= request.pageCount; ++p) {
        core::PageRecord& row = request.table[p];
        row.image = pictures[std::size_t(p - 1)].string();
        row.text = "ページ " + std::to_string(p);
        row.lineCount = core::countLines(row.text);
    }
    return request;
}

bool build(const albumbuild::BuildRequest& request) {
    fs::create_directories(request.startDir);
    const albumbuild::BuildResult result = albumbuild::runBuild(request, {});
    if (!result.ok) std::fprintf(stderr, "%s\n", result.message.c_str());
    return result.ok;
}

// The lowest quality from kLowestQuality up whose SSIM over the whole
// picture passes, by the same binary search, without a sample.
int searchedWhole(const photos::RgbPixels& pixels) {
    int low = photos::kLowestQuality, high = 100;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (photos::jpegSsim(pixels, photos::encodeJpeg(pixels, middle)) >= photos::kMinSsim)
            high = middle;
        else
            low = middle + 1;
    }
    return high;
}

void searchFigures(const std::vector<fs::path>& jpegs) {
    std::printf("JPEG quality search on %d x %d photos (SSIM >= %.2f, from quality %d):\n",
                kPhotoSize.width(), kPhotoSize.height(), photos::kMinSsim, photos::kLowestQuality);
    for (const fs::path& file : jpegs) {
        const QImage image =
            QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB888);
        const photos::RgbPixels pixels{image.constBits(), image.width(), image.height(),
                                       image.bytesPerLine()};
        double began = now();
        const photos::QualityJpeg sampled = photos::encodeLowestQuality(pixels);
        const double sampledTime = now() - began;
        began = now();
        const int whole = searchedWhole(pixels);
        const double wholeTime = now() - began;
        std::printf("  %s: sampled search %d (SSIM %.4f, %.2f s), whole search %d (%.2f s); "
                    "SSIM at",
                    file.filename().c_str(), sampled.quality, sampled.ssim, sampledTime, whole,
                    wholeTime);
        for (int q : {50, 60, 70, 80, 90})
            std::printf(" %d: %.4f", q, photos::jpegSsim(pixels, photos::encodeJpeg(pixels, q)));
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 100) : 100;
    fs::path work;
    if (argc > 2 && *argv[2]) {
        work = fs::path(argv[2]) / "phone-build-bench";
        fs::create_directories(work);
    } else {
        std::string pattern = (fs::temp_directory_path() / "phone-build-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return 1;
        work = pattern;
    }
    const fs::path photosDir = work / "photos";
    fs::create_directories(photosDir);

    std::printf("writing %d distinct 12 MP photos as JPEG and HEIC...\n", kDistinctPhotos);
    std::fflush(stdout);
    const std::string p3 = samplemedia::displayP3Profile();
    std::vector<fs::path> jpegs, heics;
    for (int i = 0; i < kDistinctPhotos; ++i) {
        const fs::path jpeg = photosDir / ("camera" + std::to_string(i) + ".jpg");
        samplemedia::writeCameraPhoto(jpeg, kPhotoSize, std::uint32_t(11 + i));
        const fs::path heic = photosDir / ("camera" + std::to_string(i) + ".heic");
        if (!samplemedia::writeHeif(heic, QImage(QString::fromStdString(jpeg.string())),
                                    {.quality = kHeicQuality, .icc = p3})) {
            std::fprintf(stderr, "cannot write %s\n", heic.c_str());
            return 1;
        }
        jpegs.push_back(jpeg);
        heics.push_back(heic);
    }
    searchFigures(jpegs);

    // Each page its own file, as a phone's photos are.
    std::vector<fs::path> heicPages, jpegPages;
    for (int p = 1; p <= count; ++p) {
        const std::size_t source = std::size_t(p - 1) % kDistinctPhotos;
        heicPages.push_back(photosDir / ("IMG_" + std::to_string(1000 + p) + ".HEIC"));
        jpegPages.push_back(photosDir / ("IMG_" + std::to_string(1000 + p) + ".JPG"));
        fs::copy_file(heics[source], heicPages.back());
        fs::copy_file(jpegs[source], jpegPages.back());
    }
    const fs::path viewer = photosDir / "album";
    fs::copy_file("/proc/self/exe", viewer);

    // heif-convert at the quality the build chooses for the first photo.
    const int quality = photos::convertToJpeg(heics.front()).quality;
    const fs::path converted = work / "heif-convert";
    fs::create_directories(converted);
    auto heifConvert = [&](std::size_t first) {
        return [&, first] {
            for (std::size_t i = first; i < heicPages.size(); i += 2) {
                const std::string command = "heif-convert --quiet -q " + std::to_string(quality) +
                                            " '" + heicPages[i].string() + "' '" +
                                            (converted / (std::to_string(i) + ".jpg")).string() +
                                            "' >/dev/null";
                if (std::system(command.c_str()) != 0) return false;
            }
            return true;
        };
    };

    ::sync();
    const Run baseline = inChildren({heifConvert(0), heifConvert(1)});
    ::sync();
    const Run heicBuild =
        inChildren({[&] { return build(albumOf(heicPages, work / "heic-album", viewer)); }});
    ::sync();
    const Run jpegBuild =
        inChildren({[&] { return build(albumOf(jpegPages, work / "jpeg-album", viewer)); }});
    fs::remove_all(work);
    if (!baseline.ok || !heicBuild.ok || !jpegBuild.ok) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }

    std::printf("album build of %d pages of 12 MP photos (%d distinct), JPEG quality %d:\n", count,
                kDistinctPhotos, quality);
    std::printf("  two heif-convert side by side %7.2f s   peak %6.0f MB a process\n",
                baseline.seconds, baseline.peakMB);
    std::printf("  build from HEIC               %7.2f s   peak %6.0f MB\n", heicBuild.seconds,
                heicBuild.peakMB);
    std::printf("  build from JPEG (copies)      %7.2f s   peak %6.0f MB\n", jpegBuild.seconds,
                jpegBuild.peakMB);
    std::printf("  ratio HEIC build / heif-convert %5.2f   (target <= 1.25)\n",
                heicBuild.seconds / baseline.seconds);
    std::printf("  peak memory of the HEIC build %5.0f MB   (target <= 400)\n", heicBuild.peakMB);
    return 0;
}
