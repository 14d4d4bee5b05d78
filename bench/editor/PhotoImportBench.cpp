// A folder of 100 HEIC photos of 12 MP dropped on the editor's window: the
// time from the drop until every page is in place (the times read, the pages
// placed, the first new page in the boxes and the draft on disk), against reading the
// same files' metadata alone with libheif (the file's boxes, the primary
// image's handle and its EXIF block) in the same run; and the longest time the
// window's thread did not answer meanwhile.
//
//   editor_photo_import_bench [rounds]
//
// The photos are written here (four distinct ones, copied to a hundred files)
// with their times set by exiftool, out of name order.
#include "bench/viewer/BenchSupport.h"
#include "core/PageOrder.h"
#include "editor/CommonDialog.h"
#include "editor/Folvane.h"
#include "media/RecordingMedia.h"
#include "samplemedia/SamplePhotos.h"
#include "samplemedia/SamplePictures.h"
#include "tests/support/CapturedMessages.h"

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <libheif/heif.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kPhotos = 100;
constexpr int kDistinctPhotos = 4;
constexpr QSize kPhotoSize(4032, 3024); // 12 MP, a phone's
constexpr int kDefaultRounds = 3;
constexpr int kTickMs = 5;

class NoDialog : public folvane::CommonDialog {
  protected:
    std::optional<QString> ask(bool) override { return std::nullopt; }
};

std::vector<fs::path> writePhotos(const fs::path& folder) {
    fs::create_directories(folder);
    std::vector<fs::path> distinct;
    for (int i = 0; i < kDistinctPhotos; ++i) {
        const fs::path jpeg = folder / ("camera" + std::to_string(i) + ".jpg");
        samplemedia::writeCameraPhoto(jpeg, kPhotoSize, std::uint32_t(21 + i));
        const fs::path heic = folder / ("camera" + std::to_string(i) + ".heif-source");
        if (!samplemedia::writeHeif(heic, QImage(QString::fromStdString(jpeg.string())),
                                    {.quality = 50, .exifOrientation = 1})) {
            std::fprintf(stderr, "cannot write %s\n", heic.c_str());
            std::exit(1);
        }
        fs::remove(jpeg);
        distinct.push_back(heic);
    }
    const fs::path photos = folder / "day";
    fs::create_directories(photos);
    std::vector<fs::path> files;
    std::ofstream args(folder / "exiftool.args");
    for (int p = 0; p < kPhotos; ++p) {
        files.push_back(photos / ("IMG_" + std::to_string(1000 + p) + ".HEIC"));
        fs::copy_file(distinct[std::size_t(p % kDistinctPhotos)], files.back());
        // Taken out of name order: every seventh minute of the day, wrapped.
        const int minute = (p * 37) % kPhotos;
        char taken[32];
        std::snprintf(taken, sizeof taken, "2024:06:01 %02d:%02d:00", 9 + minute / 60, minute % 60);
        args << "-DateTimeOriginal=" << taken << "\n-OffsetTimeOriginal=+09:00\n"
             << "-overwrite_original\n-q\n-q\n"
             << files.back().string() << "\n-execute\n";
    }
    args.close();
    const std::string command = "exiftool -@ '" + (folder / "exiftool.args").string() + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "exiftool failed (package libimage-exiftool-perl)\n");
        std::exit(1);
    }
    return files;
}

// The floor: libheif reads each file's boxes, opens the primary image and
// copies its EXIF block, no more.
double readMetadata(const std::vector<fs::path>& photos) {
    QElapsedTimer timer;
    timer.start();
    std::size_t bytes = 0;
    for (const fs::path& photo : photos) {
        heif_context* context = heif_context_alloc();
        heif_image_handle* handle = nullptr;
        if (heif_context_read_from_file(context, photo.c_str(), nullptr).code == heif_error_Ok &&
            heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
            heif_item_id id = 0;
            if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) == 1) {
                std::string exif(heif_image_handle_get_metadata_size(handle, id), '\0');
                if (heif_image_handle_get_metadata(handle, id, exif.data()).code == heif_error_Ok)
                    bytes += exif.size();
            }
            heif_image_handle_release(handle);
        }
        heif_context_free(context);
    }
    if (bytes == 0) {
        std::fprintf(stderr, "no EXIF read by libheif\n");
        std::exit(1);
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

struct ImportTimes {
    double inPlace = 0;      // ms from the drop until every page is in place
    double readingStall = 0; // ms the window's thread did not answer while the times were read
    double placingStall = 0; // the one step that places the pages, fills the boxes and
                             // writes the draft
    double preview = 0;      // ms from the drop until the first new page's picture is shown
};

ImportTimes dropFolder(const fs::path& folder, const fs::path& drafts) {
    media::RecordingMedia media;
    NoDialog dialog;
    testsupport::CapturedMessages messages;
    folvane::Folvane window({media, dialog, messages, {}, drafts});
    window.show();
    // Settled first: what the window does in its first moments is no part of the import.
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 1000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder.string()))});
    const QPoint at(5, 5);
    // A timer that should fire every few milliseconds: how late it comes is how
    // long the window would not have answered a click.
    ImportTimes times;
    QElapsedTimer sinceTick;
    QTimer ticks;
    bool placed = false;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const double stall = double(sinceTick.nsecsElapsed()) / 1e6;
        sinceTick.restart();
        if (placed) return;
        placed = core::editorPageCount(window.state()) == kPhotos;
        double& longest = placed ? times.placingStall : times.readingStall;
        longest = std::max(longest, stall);
    });
    QElapsedTimer timer;
    timer.start();
    sinceTick.start();
    ticks.start(kTickMs);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    while (core::editorPageCount(window.state()) < kPhotos)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    times.inPlace = double(timer.nsecsElapsed()) / 1e6;
    // The tick that comes after the last step tells how long that step held the thread.
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
    ticks.stop();
    // The first page's picture, decoded off the window's thread, before the
    // next round starts.
    auto* preview = window.findChild<QWidget*>(QStringLiteral("Image1"));
    while (preview && !preview->isVisible() && timer.elapsed() < 120'000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    times.preview = double(timer.nsecsElapsed()) / 1e6;
    if (!messages.messages.empty()) {
        std::fprintf(stderr, "the import said: %s\n", messages.messages[0].toStdString().c_str());
        std::exit(1);
    }
    return times;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
    QTemporaryDir work;
    const fs::path root = work.path().toStdString();
    const fs::path start = root / "start";
    fs::create_directories(start);
    fs::current_path(start);

    std::printf("writing %d distinct 12 MP HEIC photos for %d files, times set by exiftool...\n",
                kDistinctPhotos, kPhotos);
    const std::vector<fs::path> photos = writePhotos(root / "photos");
    readMetadata(photos); // every file read once before anything is timed

    std::vector<double> inPlace, readingStalls, placingStalls, previews, floor;
    for (int r = 0; r < rounds; ++r) {
        floor.push_back(readMetadata(photos));
        const fs::path drafts = root / ("drafts" + std::to_string(r));
        const ImportTimes times = dropFolder(root / "photos" / "day", drafts);
        inPlace.push_back(times.inPlace);
        readingStalls.push_back(times.readingStall);
        placingStalls.push_back(times.placingStall);
        previews.push_back(times.preview);
    }
    const double importMs = bench::median(inPlace);
    const double floorMs = bench::median(floor);
    std::printf("photo import of %d HEIC photos (12 MP), median of %d rounds:\n", kPhotos, rounds);
    std::printf("  drop to every page in place     %8.1f ms\n", importMs);
    std::printf("  drop to the first page's picture shown %8.1f ms\n", bench::median(previews));
    std::printf("  libheif metadata alone          %8.1f ms\n", floorMs);
    std::printf("  longest wait of the window's thread while the times are read %6.1f ms "
                "(worst round %.1f ms)\n",
                bench::median(readingStalls),
                *std::max_element(readingStalls.begin(), readingStalls.end()));
    std::printf("  the step that places the pages, fills the boxes and writes the draft "
                "%6.1f ms\n",
                bench::median(placingStalls));
    std::printf("RATIO photo import / libheif metadata %.2f (target <= 1.5)\n", importMs / floorMs);
    return 0;
}
