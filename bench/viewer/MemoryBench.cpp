// Peak memory of the album window paging through a 100-page album of 24 MP
// photos without tunes, against the naive picture path (each photo decoded
// whole, then smoothly scaled) in the same window, in the same run. Each runs
// in a child process of its own; the kernel's peak resident size of the child
// (VmHWM) is the figure. The window over the album's texts alone is shown as
// the floor every way of showing the pictures shares.
//
//   viewer_memory_bench [work folder]
#include "bench/viewer/BenchSupport.h"
#include "media/RecordingMedia.h"
#include "samplemedia/SamplePictures.h"
#include "viewer/Album.h"
#include "widgets/Fonts.h"

#include <QApplication>
#include <QImageReader>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kPages = 100;
constexpr int kDistinctPhotos = 4;
const QSize kPhotoSize(6000, 4000);

// The album window opened on dir and paged through every page back to page 1,
// as a user who looks at each page for a moment. Calls place(p) after page p
// is presented, before it is painted.
template <typename Place> int pageThrough(const fs::path& dir, bool prefetch, Place place) {
    fs::current_path(dir);
    media::RecordingMedia media;
    bench::UnseenMessages messages;
    auto* album = new viewer::ALBUM({media, messages, {}, prefetch});
    album->show();
    place(*album, 1);
    for (int p = 2; p <= kPages + 1; ++p) {
        QApplication::processEvents(); // the page is painted, the next picture's decode starts
        album->picturePrefetch().wait();
        media.clear();
        album->Label4->clicked();
        place(*album, p > kPages ? 1 : p);
    }
    QApplication::processEvents();
    const int served = album->picturePrefetch().served();
    delete album;
    return served;
}

int child(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    widgets::registerFontSubstitutions();
    const std::string mode = argv[2];
    const fs::path album = argv[3];
    int served = 0;
    if (mode == "viewer") {
        served = pageThrough(album, true, [](viewer::ALBUM& a, int) {
            if (!a.Image1->hasPicture()) throw std::runtime_error("a page showed no picture");
        });
    } else if (mode == "naive") {
        const fs::path photos = argv[4];
        pageThrough(album, false, [&](viewer::ALBUM& a, int p) {
            QImageReader reader(
                QString::fromStdString((photos / (std::to_string(p) + ".jpg")).string()));
            reader.setAllocationLimit(0);
            const QImage full = reader.read();
            const auto fit = core::fitPicture<double>(3495, 3015, float(full.width() * 15),
                                                      float(full.height() * 15));
            const QSize shown(int(std::ceil(fit.width / 15)), int(std::ceil(fit.height / 15)));
            widgets::LoadedPicture picture{
                full.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                full.size(),
                {}};
            a.Image1->setVisible(false);
            a.Image1->setStretch(false);
            widgets::showFitted<double>(*a.Image1, picture, 3495, 3015);
        });
    } else {
        pageThrough(album, false, [](viewer::ALBUM&, int) {});
    }
    std::printf("served %d peak %.1f\n", served, bench::peakResidentMB());
    return 0;
}

struct Run {
    double peakMB = 0; // from the kernel's accounting of the child
    std::string said;
};

Run runChild(const char* self, std::vector<std::string> args) {
    args.insert(args.begin(), {self, "--child"});
    int output = -1;
    const int pid = bench::startWithOutputPipe(self, args, {}, &output);
    if (pid < 0) throw std::runtime_error("cannot start a child");
    Run run;
    char buffer[256];
    ssize_t n;
    while ((n = read(output, buffer, sizeof buffer)) > 0)
        run.said.append(buffer, std::size_t(n));
    close(output);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("a child failed: " + args[2]);
    run.peakMB = double(usage.ru_maxrss) / 1024.0;
    while (!run.said.empty() && run.said.back() == '\n')
        run.said.pop_back();
    return run;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 3 && std::strcmp(argv[1], "--child") == 0) return child(argc, argv);

    QTemporaryDir temp;
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::path(temp.path().toStdString());
    const fs::path photos = root / "photos", texts = root / "texts";
    fs::create_directories(photos);
    fs::create_directories(texts);
    const std::vector<std::string> names = bench::writeAlbum(photos, kPages);
    bench::writeAlbum(texts, kPages, false);
    std::uintmax_t bytes = 0;
    for (int i = 0; i < kDistinctPhotos; ++i)
        bytes += samplemedia::writeCameraPhoto(photos / "sozai" / names[std::size_t(i)], kPhotoSize,
                                               std::uint32_t(100 + i));
    for (int p = kDistinctPhotos; p < kPages; ++p)
        fs::copy_file(photos / "sozai" / names[std::size_t(p % kDistinctPhotos)],
                      photos / "sozai" / names[std::size_t(p)]);
    bench::waitUntilSettled(photos);

    const char* self = "/proc/self/exe";
    char path[4096] = {};
    if (readlink(self, path, sizeof path - 1) <= 0) throw std::runtime_error("no own path");
    const Run texts1 = runChild(path, {"texts", texts.string()});
    const Run viewer = runChild(path, {"viewer", photos.string()});
    const Run naive = runChild(path, {"naive", texts.string(), (photos / "sozai").string()});

    std::printf("Peak memory paging through %d pages of 24 MP photos (%d x %d, %d distinct, "
                "%.1f MB each on average), no tunes, %u cores\n",
                kPages, kPhotoSize.width(), kPhotoSize.height(), kDistinctPhotos,
                double(bytes) / kDistinctPhotos / 1e6, std::thread::hardware_concurrency());
    std::printf("  album window, texts only (no pictures)          %7.1f MB\n", texts1.peakMB);
    int served = 0;
    std::sscanf(viewer.said.c_str(), "served %d", &served);
    std::printf("  album window, its picture path                   %7.1f MB"
                "  (%d of %d turns prefetched)\n",
                viewer.peakMB, served, kPages);
    std::printf("  album window, naive picture path                 %7.1f MB\n", naive.peakMB);
    const double ratio = viewer.peakMB / naive.peakMB;
    std::printf("RATIO %-36s %7.3f  (target <= 0.50) %s\n", "viewer peak / naive path peak", ratio,
                bench::verdict(ratio, 0.5));
    std::printf("LIMIT %-36s %7.1f MB (target < 80 MB) %s\n", "viewer peak", viewer.peakMB,
                viewer.peakMB < 80 ? "ok" : "NOT MET");
    return 0;
}
