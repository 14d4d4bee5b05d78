// album-pdf on an album of 24 MP JPEG photos, one a page, against a baseline in
// the same run:
//   time:   the export of the album, against cp of the same photos into an
//           empty folder followed by a sync of the copies and their folder
//           (what any export of the stored files costs at least: the export
//           syncs its output before it puts it in place, as every export of
//           the kit does, and a copy left in the page cache is not yet on the
//           disk); plain cp is printed beside it;
//   size:   the PDF against the photos' total;
//   memory: the export's peak resident memory (from wait4) on 10 pages and on
//           all of them: flat in the number of pages.
// The photos are made once and kept in the work folder (the build folder's
// bench-pdf by default), keyed by the page count.
//
//   pdf_export_bench [pages] [work folder] [rounds]     (100 pages and 3 rounds by default)
#include "bench/viewer/BenchSupport.h"
#include "core/Cp932.h"
#include "samplemedia/SamplePictures.h"

#include <QSize>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using bench::ChildRun;
using bench::runChild;

namespace {

constexpr QSize kPhotoSize(6000, 4000); // 24 MP

// The album file of the first pages of the photos in dir/sozai, one a page
// with a line of text.
void writeAlbum(const fs::path& dir, int pages) {
    std::string bytes;
    auto line = [&](const std::string& utf8) { bytes += core::encodeCp932(utf8).bytes + "\r\n"; };
    for (int p = 1; p <= pages; ++p) {
        const std::string name = std::to_string(p) + ".jpg";
        line(name);
        line("");
        line("");
        line("1");
        line(std::to_string(p) + " ページ目の写真");
    }
    std::ofstream(dir / "data.pgb", std::ios::binary) << bytes;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::max(10, std::atoi(argv[1])) : 100;
    const fs::path work = argc > 2 ? fs::path(argv[2]) : fs::path(BENCH_WORK_DIR);
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const fs::path photos = work / ("photos" + std::to_string(pages));
    if (!fs::exists(photos / "complete")) {
        fs::create_directories(photos);
        std::printf("making %d photos in %s (kept for later runs)…\n", pages, photos.c_str());
        std::fflush(stdout);
        for (int p = 1; p <= pages; ++p)
            samplemedia::writeCameraPhoto(photos / (std::to_string(p) + ".jpg"), kPhotoSize,
                                          std::uint32_t(2000 + p));
        std::ofstream(photos / "complete") << "";
    }
    std::uintmax_t photoBytes = 0;
    for (int p = 1; p <= pages; ++p)
        photoBytes += fs::file_size(photos / (std::to_string(p) + ".jpg"));
    // The photos are moved into the album's own folder for the run (the export
    // takes only files whose real path stays in the album) and back after it;
    // the 10-page album holds hard links to the first ten.
    const fs::path album = work / ("album" + std::to_string(pages));
    const fs::path small = work / "first10";
    fs::remove_all(album);
    fs::remove_all(small);
    fs::create_directories(album);
    fs::rename(photos, album / "sozai");
    writeAlbum(album, pages);
    fs::create_directories(small / "sozai");
    for (int p = 1; p <= 10; ++p)
        fs::create_hard_link(album / "sozai" / (std::to_string(p) + ".jpg"),
                             small / "sozai" / (std::to_string(p) + ".jpg"));
    writeAlbum(small, 10);

    const std::string exporter = ALBUM_KIT_DIR "/album-pdf";
    const fs::path out = work / "out";
    std::vector<double> exportTimes, exportCpu, copyTimes, copyCpu, plainCopyTimes, peakLarge,
        peakSmall;
    std::uintmax_t pdfBytes = 0;
    try {
        for (int round = 0; round < rounds; ++round) {
            fs::remove_all(out);
            fs::create_directories(out / "copy");
            std::vector<std::string> cp{"/bin/cp"};
            for (int p = 1; p <= pages; ++p)
                cp.push_back((album / "sozai" / (std::to_string(p) + ".jpg")).string());
            cp.push_back((out / "copy").string());
            // Others' writes still in the page cache are neither's cost.
            runChild({"/bin/sync"});
            const ChildRun copy = runChild(cp);
            std::vector<std::string> sync{"/bin/sync"};
            for (int p = 1; p <= pages; ++p)
                sync.push_back((out / "copy" / (std::to_string(p) + ".jpg")).string());
            sync.push_back((out / "copy").string());
            const ChildRun synced = runChild(sync);
            copyTimes.push_back(copy.seconds + synced.seconds);
            copyCpu.push_back(copy.cpu + synced.cpu);
            plainCopyTimes.push_back(copy.seconds);
            runChild({"/bin/sync"});
            const ChildRun large =
                runChild({exporter, "--quiet", album.string(), (out / "album.pdf").string()});
            exportTimes.push_back(large.seconds);
            exportCpu.push_back(large.cpu);
            peakLarge.push_back(large.peakMB);
            pdfBytes = fs::file_size(out / "album.pdf");
            fs::remove(out / "album.pdf");
            const ChildRun tenPages =
                runChild({exporter, "--quiet", small.string(), (out / "small.pdf").string()});
            peakSmall.push_back(tenPages.peakMB);
        }
    } catch (const std::exception& e) {
        fs::rename(album / "sozai", photos);
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    fs::remove_all(out);
    fs::rename(album / "sozai", photos);
    fs::remove_all(album);
    fs::remove_all(small);

    const double exportTime = median(exportTimes), copyTime = median(copyTimes);
    std::printf("album-pdf, %d pages of 24 MP JPEG photos (%.0f MB), median of %d rounds:\n", pages,
                double(photoBytes) / (1 << 20), rounds);
    std::printf("  export           %.2f s (processor %.2f s)\n", exportTime, median(exportCpu));
    std::printf("  cp of the photos and its sync %.2f s (processor %.2f s; cp alone %.2f s)\n",
                copyTime, median(copyCpu), median(plainCopyTimes));
    std::printf("  time ratio (export / cp): %.2f (target at most 1.5; against cp without its "
                "sync %.2f)\n",
                exportTime / copyTime, exportTime / median(plainCopyTimes));
    std::printf("  PDF %.0f MB; size ratio (PDF / photos): %.3f (target at most 1.05)\n",
                double(pdfBytes) / (1 << 20), double(pdfBytes) / double(photoBytes));
    std::printf("  peak memory: %.0f MB on 10 pages, %.0f MB on %d pages (target at most 150 MB, "
                "flat)\n",
                median(peakSmall), median(peakLarge), pages);
    return 0;
}
