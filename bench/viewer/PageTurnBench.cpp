// Page turns of the album window with camera photos, each against baselines
// measured in the same run:
//  - a cold page turn (pejiset on a page whose picture is not prefetched) of a
//    24 MP JPEG, against a full-size decode followed by a smooth scale of the
//    same file (the naive path) and against a 1/8-scale decode of it with
//    libjpeg-turbo in this process (the floor);
//  - a warm page turn (the next page's picture prefetched) against the cold one,
//    and a warm turn of a 48 MP photo against a 12 MP one.
//
//   page_turn_bench [rounds]
#include "bench/viewer/BenchSupport.h"
#include "media/RecordingMedia.h"
#include "samplemedia/SamplePictures.h"
#include "viewer/Album.h"
#include "widgets/Fonts.h"

#include <QApplication>
#include <QImageReader>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;

struct Photo {
    const char* label;
    QSize size;
    fs::path file = {};
    std::uintmax_t bytes = 0;
};

// The album window opened on a two-page album of one photo, paged by "次".
class Viewer {
  public:
    Viewer(const fs::path& dir, bool prefetch) {
        const fs::path previous = fs::current_path();
        fs::current_path(dir); // the window reads its album from the current folder
        album_ =
            std::make_unique<viewer::ALBUM>(viewer::ViewerContext{media_, messages_, {}, prefetch});
        fs::current_path(previous);
        QCoreApplication::processEvents();
        album_->picturePrefetch().wait();
    }
    // One page turn, timed; the next page's prefetch is left to finish after it.
    bench::Span turn() {
        const bench::Stopwatch watch;
        album_->Label4->clicked();
        const bench::Span span = watch.elapsed();
        QCoreApplication::processEvents(); // starts the prefetch, as the event loop would
        album_->picturePrefetch().wait();
        media_.clear();
        if (!album_->Image1->hasPicture()) throw std::runtime_error("a page showed no picture");
        return span;
    }
    int served() { return album_->picturePrefetch().served(); }

  private:
    media::RecordingMedia media_;
    bench::UnseenMessages messages_;
    std::unique_ptr<viewer::ALBUM> album_;
};

fs::path twoPageAlbum(const fs::path& root, const Photo& photo) {
    const fs::path dir = root / photo.label;
    fs::create_directories(dir);
    for (const std::string& name : bench::writeAlbum(dir, 2))
        fs::copy_file(photo.file, dir / "sozai" / name);
    return dir;
}

bench::Span naiveDecode(const fs::path& file, QSize shown) {
    const bench::Stopwatch watch;
    QImageReader reader(QString::fromStdString(file.string()));
    reader.setAllocationLimit(0);
    const QImage full = reader.read();
    const QImage scaled = full.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const bench::Span span = watch.elapsed();
    if (scaled.size() != shown) throw std::runtime_error("naive decode failed");
    return span;
}

bench::Span floorDecode(const fs::path& file) {
    const bench::Stopwatch watch;
    bench::decodeJpegEighth(file);
    return watch.elapsed();
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    widgets::registerFontSubstitutions();
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 21;

    QTemporaryDir work;
    const fs::path root = work.path().toStdString();
    Photo photos[] = {{"12MP", {4000, 3000}}, {"24MP", {6000, 4000}}, {"48MP", {8000, 6000}}};
    std::uint32_t seed = 1;
    for (Photo& photo : photos) {
        photo.file = root / (std::string(photo.label) + ".jpg");
        photo.bytes = samplemedia::writeCameraPhoto(photo.file, photo.size, seed++);
    }
    const Photo& p12 = photos[0];
    const Photo& p24 = photos[1];
    const Photo& p48 = photos[2];
    const fs::path album12 = twoPageAlbum(root, p12);
    const fs::path album24 = twoPageAlbum(root, p24);
    const fs::path album48 = twoPageAlbum(root, p48);
    bench::waitUntilSettled(root);

    // The naive path produces the very image the loader shows.
    const QSize shown =
        widgets::loadPicture(QString::fromStdString(p24.file.string()), QSizeF(3495, 3015))
            .image.size();

    Viewer cold24(album24, false);
    Viewer warm24(album24, true), warm12(album12, true), warm48(album48, true);
    bench::Spans naive, floor, cold, warm, warmSmall, warmLarge;
    for (int round = 0; round < rounds; ++round) {
        naive.add(naiveDecode(p24.file, shown));
        floor.add(floorDecode(p24.file));
        cold.add(cold24.turn());
        warm.add(warm24.turn());
        warmSmall.add(warm12.turn());
        warmLarge.add(warm48.turn());
    }
    const bool allServed =
        warm24.served() == rounds && warm12.served() == rounds && warm48.served() == rounds;

    std::printf("Page turns of the album window, median of %d rounds, %u cores\n", rounds,
                std::thread::hardware_concurrency());
    for (const Photo& photo : photos)
        std::printf("  %-5s photo %d x %d, camera-like JPEG of quality 90: %.1f MB\n", photo.label,
                    photo.size.width(), photo.size.height(), double(photo.bytes) / 1e6);
    std::printf("  24 MP decoded for the frame at %d x %d\n", shown.width(), shown.height());
    std::printf("  %-46s %10s %10s\n", "", "wall ms", "cpu ms");
    struct Row {
        const char* what;
        const bench::Spans& spans;
    };
    const Row rows[] = {
        {"naive: full decode + smooth scale, 24 MP", naive},
        {"floor: libjpeg-turbo 1/8-scale decode, 24 MP", floor},
        {"cold page turn, 24 MP", cold},
        {"warm page turn, 24 MP", warm},
        {"warm page turn, 12 MP", warmSmall},
        {"warm page turn, 48 MP", warmLarge},
    };
    for (const Row& row : rows) {
        const bench::Span m = row.spans.median();
        std::printf("  %-46s %10.3f %10.3f\n", row.what, m.wall, m.cpu);
    }
    if (!allServed) std::printf("  WARNING: not every warm page turn came from the prefetch\n");
    struct Ratio {
        const char* what;
        const bench::Spans &measured, &baseline;
        double target;
    };
    const Ratio ratios[] = {
        {"cold turn / naive path", cold, naive, 0.45},
        {"cold turn / libjpeg-turbo 1/8 floor", cold, floor, 1.3},
        {"warm turn / cold turn", warm, cold, 0.15},
        {"warm turn 48 MP / warm turn 12 MP", warmLarge, warmSmall, 1.3},
    };
    for (const Ratio& r : ratios) {
        const bench::Span m = r.measured.median(), b = r.baseline.median();
        std::printf("RATIO %-36s wall %6.3f  cpu %6.3f  (target <= %.2f) %s\n", r.what,
                    m.wall / b.wall, m.cpu / b.cpu, r.target,
                    bench::verdict(m.wall / b.wall, r.target));
    }
    return 0;
}
