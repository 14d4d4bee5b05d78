// Turning a 24 MP camera photo, timed on the window's own thread and in the
// album build.
//
//   editor_turn_bench [rounds]
//
// The editor shows the photo on its page; "右に回転" is timed from the action
// to the preview shown turned (wall and the window thread's processor time),
// against `jpegtran -rotate 90` of the same file in the same run: the turn
// decodes no pixel. Then the album build of one page with the photo, turned
// and not, alternately: the turn is written as the JPEG's orientation, so the
// build costs what the copy costs.
#include "albumbuild/AlbumBuild.h"
#include "bench/viewer/BenchSupport.h"
#include "core/Draft.h"
#include "editor/CommonDialog.h"
#include "editor/DraftStore.h"
#include "editor/Folvane.h"
#include "media/RecordingMedia.h"
#include "samplemedia/SamplePictures.h"
#include "tests/support/CapturedMessages.h"

#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr QSize kPhotoSize(6000, 4000); // 24 MP
constexpr int kDefaultRounds = 5;
constexpr int kTurnsPerRound = 8; // two whole turns: the picture comes back
constexpr const char* kJpegtran = "/usr/bin/jpegtran";

class NoDialog : public folvane::CommonDialog {
  protected:
    std::optional<QString> ask(bool) override { return std::nullopt; }
};

// A session of one page whose picture is the photo, as the editor leaves it.
void writeSession(const fs::path& drafts, const std::string& startDir, const fs::path& photo) {
    core::Draft draft;
    draft.state.startDir = startDir;
    draft.boxes = {photo.string(), "", "", "横の写真"};
    draft.savedAt = 1;
    folvane::DraftStore store(drafts, startDir);
    store.save(core::writeDraft(draft));
    store.flush();
}

// Each turn from the action until the window's thread is idle again.
bench::Spans timeTurns(const fs::path& drafts, int rounds) {
    media::RecordingMedia media;
    NoDialog dialog;
    testsupport::CapturedMessages messages;
    messages.askAnswers = {true}; // the session comes back
    folvane::Folvane window({media, dialog, messages, {}, drafts});
    window.show();
    QApplication::processEvents();
    window.settlePreview();
    auto* turnRight = window.findChild<QAction*>(QStringLiteral("turnRight"));
    bench::Spans spans;
    for (int r = 0; r < rounds; ++r)
        for (int t = 0; t < kTurnsPerRound; ++t) {
            const bench::Stopwatch watch;
            turnRight->trigger();
            QApplication::processEvents(); // painted
            spans.add(watch.elapsed());
        }
    if (!messages.messages.empty() || !window.state().turns.empty()) {
        std::fprintf(stderr, "the photo did not turn and come back\n");
        std::exit(1);
    }
    return spans;
}

double jpegtranMs(const fs::path& photo) {
    return bench::runChild({kJpegtran, "-rotate", "90", "-outfile", "/dev/null", photo.string()})
               .seconds *
           1000;
}

double buildMs(const fs::path& start, const fs::path& photo, bool turned) {
    albumbuild::BuildRequest request{};
    request.table[1] = {photo.string(), "", "", "", "1"};
    request.pageCount = 1;
    request.startDir = start;
    request.viewerProgram = albumbuild::viewerSource(start);
    if (turned) core::addTurn(request.turns, photo.string(), 1);
    const bench::Stopwatch watch;
    const albumbuild::BuildResult result = albumbuild::runBuild(request, {});
    const double ms = watch.elapsed().wall;
    if (!result.ok) {
        std::fprintf(stderr, "the build failed: %s\n", result.message.c_str());
        std::exit(1);
    }
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
    if (!fs::exists(kJpegtran)) {
        std::printf("jpegtran is not installed (libjpeg-turbo-progs): not measured\n");
        return 0;
    }
    QTemporaryDir work;
    const fs::path root = work.path().toStdString();
    const fs::path start = root / "start";
    fs::create_directories(start / "tool");
    std::ofstream(start / "tool" / "album") << "#!/bin/sh\n";
    fs::permissions(start / "tool" / "album", fs::perms::owner_all, fs::perm_options::add);
    fs::current_path(start);
    const fs::path photo = root / "IMG_2040.jpg";
    std::printf("writing a 24 MP photo...\n");
    samplemedia::writeCameraPhoto(photo, kPhotoSize, 2040);
    jpegtranMs(photo); // read once before anything is timed

    const fs::path drafts = root / "state";
    writeSession(drafts, start.string(), photo);
    const bench::Span turn = timeTurns(drafts, rounds).median();
    std::vector<double> jpegtran, plain, turned;
    for (int r = 0; r < rounds; ++r) {
        jpegtran.push_back(jpegtranMs(photo));
        plain.push_back(buildMs(start, photo, false));
        turned.push_back(buildMs(start, photo, true));
    }
    const double rotate = bench::median(jpegtran);
    const double unturnedBuild = bench::median(plain), turnedBuild = bench::median(turned);
    std::printf("turning a 24 MP JPEG (%ju bytes), median of %d rounds:\n",
                std::uintmax_t(fs::file_size(photo)), rounds);
    std::printf(
        "  on the window's thread:     %8.2f ms wall, %.2f ms processor (%d turns a round)\n",
        turn.wall, turn.cpu, kTurnsPerRound);
    std::printf("  jpegtran -rotate 90:        %8.2f ms\n", rotate);
    std::printf("  album build, not turned:    %8.2f ms\n", unturnedBuild);
    std::printf("  album build, turned:        %8.2f ms\n", turnedBuild);
    std::printf("RATIO turn on the window's thread / jpegtran -rotate 90 %.4f (target 0.1: %s)\n",
                turn.wall / rotate, bench::verdict(turn.wall / rotate, 0.1));
    std::printf("RATIO build turned / build not turned %.3f (target 1.1: %s)\n",
                turnedBuild / unturnedBuild, bench::verdict(turnedBuild / unturnedBuild, 1.1));
    return 0;
}
