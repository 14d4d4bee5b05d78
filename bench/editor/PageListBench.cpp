// The page list of 100 camera photos, timed on the window's own thread.
//
//   editor_page_list_bench [rounds]
//
// An editor holding 100 pages, each with its own 24 MP JPEG (written here, ten
// distinct photos copied to a hundred files), opens "ページ一覧…": the time
// until the list is shown with all its rows, and the time until every thumbnail
// is in place, against libjpeg-turbo decoding the same hundred files at 1/8
// scale, one after another, in the same run.
#include "bench/viewer/BenchSupport.h"
#include "core/Draft.h"
#include "editor/CommonDialog.h"
#include "editor/DraftStore.h"
#include "editor/Folvane.h"
#include "editor/PageList.h"
#include "media/RecordingMedia.h"
#include "samplemedia/SamplePictures.h"
#include "tests/support/CapturedMessages.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kPages = 100;
constexpr int kDistinctPhotos = 10;
constexpr QSize kPhotoSize(6000, 4000); // 24 MP
constexpr int kDefaultRounds = 3;
constexpr int kTickMs = 5;

class NoDialog : public folvane::CommonDialog {
  protected:
    std::optional<QString> ask(bool) override { return std::nullopt; }
};

std::vector<fs::path> writePhotos(const fs::path& folder) {
    fs::create_directories(folder);
    std::vector<fs::path> files;
    for (int p = 0; p < kPages; ++p) {
        files.push_back(folder / ("IMG_" + std::to_string(1000 + p) + ".jpg"));
        if (p < kDistinctPhotos)
            samplemedia::writeCameraPhoto(files.back(), kPhotoSize, std::uint32_t(300 + p));
        else
            fs::copy_file(files[std::size_t(p % kDistinctPhotos)], files.back());
    }
    return files;
}

// The draft of a session of 100 pages, one photo each, as the editor leaves it.
void writeSession(const fs::path& drafts, const std::string& startDir,
                  const std::vector<fs::path>& photos) {
    core::Draft draft;
    draft.state.startDir = startDir;
    for (int p = 1; p <= kPages; ++p) {
        core::PageRecord& row = draft.state.table[p];
        row.image = photos[std::size_t(p - 1)].string();
        row.text = std::to_string(p) + " ページの写真";
        row.lineCount = "1";
    }
    draft.state.curPage = kPages;
    draft.state.table[core::kLastStoredRow].image = draft.state.table[kPages].image;
    draft.boxes = {draft.state.table[kPages].image, "", "", draft.state.table[kPages].text};
    draft.savedAt = 1;
    folvane::DraftStore store(drafts, startDir);
    store.save(core::writeDraft(draft));
    store.flush();
}

struct ListTimes {
    double shown = 0, filled = 0; // ms from the menu's action
    double longestStall = 0;      // ms the window's thread did not answer while they filled in
    double windowCpu = 0;         // ms of the window thread's processor time meanwhile
};

ListTimes openPageList(const fs::path& drafts) {
    media::RecordingMedia media;
    NoDialog dialog;
    testsupport::CapturedMessages messages;
    messages.askAnswers = {true}; // the session comes back
    folvane::Folvane window({media, dialog, messages, {}, drafts});
    window.show();
    QApplication::processEvents();

    ListTimes times;
    QElapsedTimer timer;
    timer.start();
    window.findChild<QAction*>(QStringLiteral("pageList"))->trigger();
    auto* list = window.findChild<folvane::PageList*>(QStringLiteral("pageList"));
    QApplication::processEvents(); // painted
    times.shown = double(timer.nsecsElapsed()) / 1e6;
    if (!list || list->findChild<QListWidget*>()->count() != kPages) {
        std::fprintf(stderr, "the page list did not show %d rows\n", kPages);
        std::exit(1);
    }
    // A timer that should fire every few milliseconds: how late it comes is
    // how long the window would not have answered a click.
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        times.longestStall = std::max(times.longestStall, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    ticks.start(kTickMs);
    const bench::Stopwatch windowThread;
    while (list->fillingThumbnails())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    times.filled = double(timer.nsecsElapsed()) / 1e6;
    times.windowCpu = windowThread.elapsed().cpu;
    return times;
}

double decodeAll(const std::vector<fs::path>& photos) {
    QElapsedTimer timer;
    timer.start();
    for (const fs::path& photo : photos)
        bench::decodeJpegEighth(photo);
    return double(timer.nsecsElapsed()) / 1e6;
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

    std::printf("writing %d distinct 24 MP photos for %d pages...\n", kDistinctPhotos, kPages);
    const std::vector<fs::path> photos = writePhotos(root / "photos");
    decodeAll(photos); // every file read once before anything is timed

    std::vector<double> shown, filled, stalls, cpu, floor;
    for (int r = 0; r < rounds; ++r) {
        const fs::path drafts = root / ("state" + std::to_string(r));
        writeSession(drafts, start.string(), photos);
        const ListTimes times = openPageList(drafts);
        shown.push_back(times.shown);
        filled.push_back(times.filled);
        stalls.push_back(times.longestStall);
        cpu.push_back(times.windowCpu);
        floor.push_back(decodeAll(photos));
    }
    const double list = bench::median(shown), thumbnails = bench::median(filled),
                 turbo = bench::median(floor);
    std::printf("page list of %d pages of 24 MP photos, median of %d rounds:\n", kPages, rounds);
    std::printf("  list shown, every row:      %8.1f ms\n", list);
    std::printf("  every thumbnail in place:   %8.1f ms\n", thumbnails);
    std::printf(
        "  the window's thread meanwhile: %.1f ms of processor time; longest it did not "
        "answer %.1f ms (a %d ms timer; on a busy machine this is mostly waiting for a core)\n",
        bench::median(cpu), bench::median(stalls), kTickMs);
    std::printf("  libjpeg-turbo 1/8 decode:   %8.1f ms (the same %d files, one after another)\n",
                turbo, kPages);
    std::printf("RATIO page list thumbnails / libjpeg-turbo 1/8 decode %.3f (target 1.3: %s)\n",
                thumbnails / turbo, bench::verdict(thumbnails / turbo, 1.3));
    return 0;
}
