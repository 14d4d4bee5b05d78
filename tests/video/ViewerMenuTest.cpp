// "動画に書き出す…" in the album window: offered only where the export program
// is found; it runs that program with a progress dialog, Cancel leaves no file,
// and the end is told in a message naming the file.
#include "tests/video/VideoFixture.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/Album.h"
#include "viewer/ExportRunner.h"

#include <QPushButton>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace video::test {
namespace {

namespace fs = std::filesystem;
using viewer::test::AlbumFolder;

TEST(FindVideoExporter, LooksBesideTheKitTheViewerBelongsTo) {
    // The empty results expected below assume no album-video is installed at that path.
    if (fs::exists("/usr/bin/album-video")) GTEST_SKIP() << "the package is installed here";
    QTemporaryDir kit;
    const fs::path root = kit.path().toStdString();
    fs::create_directories(root / "tool");
    fs::create_directories(root / "ｱﾙﾊﾞﾑ");
    // Neither the folder itself nor its parent holds album-video yet.
    EXPECT_EQ(viewer::findExporter(root / "tool", viewer::kVideoExport), fs::path());
    std::ofstream(root / "album-video") << "#!/bin/sh\n";
    // A file that is present but not executable is not taken.
    EXPECT_EQ(viewer::findExporter(root / "tool", viewer::kVideoExport), fs::path())
        << "not executable";
    chmod((root / "album-video").c_str(), 0755);
    EXPECT_EQ(viewer::findExporter(root / "tool", viewer::kVideoExport), root / "album-video");
    // An album's own viewer, in an album folder made in the kit's folder.
    EXPECT_EQ(viewer::findExporter(root / "ｱﾙﾊﾞﾑ", viewer::kVideoExport), root / "album-video");
    EXPECT_EQ(viewer::findExporter(root / "ｱﾙﾊﾞﾑ" / "elsewhere", viewer::kVideoExport), fs::path());
    EXPECT_EQ(viewer::findExporter({}, viewer::kVideoExport), fs::path());
}

// Each test is skipped without ffmpeg and ffprobe. The window is held by a QPointer, so TearDown
// deletes it only while it still exists; deleting a null pointer does nothing.
class ViewerMenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    }
    // The album window over album, exporting with the given program into the
    // file the save dialog is made to answer.
    viewer::ALBUM* open(const AlbumFolder& album, const fs::path& exporter, QString answer) {
        // Media calls are recorded and message boxes captured, so tests can read both. Pictures
        // are not prefetched.
        viewer::ViewerContext context{media, said};
        context.albumDir = album.dir();
        context.prefetchPictures = false;
        context.videoExporter = exporter;
        // Answers in place of the save dialog: it records the suggested name and returns answer.
        // An empty answer means the dialog was closed without a file.
        context.askVideoFile = [this, answer](QWidget*, const QString& suggested) {
            suggestions.push_back(suggested);
            return answer;
        };
        window = new viewer::ALBUM(context);
        window->show();
        return window;
    }
    bool waitForExport(int ms = 120000) {
        // Polls the event loop until the export runner has stopped, or ms pass.
        return QTest::qWaitFor([&] { return !window->videoExport()->running(); }, ms);
    }
    void TearDown() override { delete window.data(); }

    media::RecordingMedia media;
    testsupport::CapturedMessages said;
    std::vector<QString>& messages = said.messages;
    std::vector<QString> suggestions;
    QPointer<viewer::ALBUM> window;
    QTemporaryDir outDir;
};

TEST_F(ViewerMenuTest, NoExportProgramNoMenuItem) {
    AlbumFolder album;
    album.writeAlbum({{"", "", "", {"一"}}});
    // An empty exporter path gives neither an action nor a child object named "exportVideo".
    viewer::ALBUM* w = open(album, {}, {});
    EXPECT_EQ(w->exportVideoAction(), nullptr);
    EXPECT_EQ(w->findChild<QAction*>("exportVideo"), nullptr);
}

TEST_F(ViewerMenuTest, ExportsWithProgressAndTellsTheFile) {
    AlbumFolder album;
    album.writePicture("1.png", QSize(200, 150), QColor(200, 100, 0));
    album.writeAlbum({{"1.png", "", "", {"一"}}, {"", "", "", {"二"}}});
    const QString file = outDir.path() + "/旅行.mp4";
    viewer::ALBUM* w = open(album, exporter().toStdString(), file);
    ASSERT_NE(w->exportVideoAction(), nullptr);
    EXPECT_EQ(w->exportVideoAction()->text(), QStringLiteral("動画に書き出す…"));
    // Empties the media calls made at opening, so the later take() shows only what the export
    // caused.
    const std::vector<std::string> before = media.take();

    w->exportVideoAction()->trigger();
    // The export is still running right after trigger, so it runs alongside the window's event
    // loop.
    ASSERT_TRUE(w->videoExport()->running());
    QPointer<QProgressDialog> dialog = w->videoExport()->progressDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->labelText().startsWith(QStringLiteral("動画を書き出しています…")));
    ASSERT_TRUE(waitForExport());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QStringLiteral("動画を書き出しました: ") + file);
    EXPECT_TRUE(suggestions.at(0).endsWith(QStringLiteral(".mp4")));
    // Two pages of at least six seconds each make 12 s, within one frame at 25 fps.
    EXPECT_NEAR(durationSeconds(file.toStdString()), 12, 1.0 / 25);
    // Lets the event loop run, so the dialog can be removed before it is checked.
    QTest::qWait(50);
    EXPECT_TRUE(dialog.isNull()) << "the progress dialog goes at the end";
    EXPECT_TRUE(media.take().empty()) << "the export plays nothing in the window";
    // Exporting leaves the window on the page it showed.
    EXPECT_EQ(w->state().curPage, 1);
}

TEST_F(ViewerMenuTest, CancelStopsTheExportAndLeavesNoFile) {
    AlbumFolder album;
    // Forty pages make the export long enough to cancel partway through.
    std::vector<viewer::test::Page> pages(40, viewer::test::Page{"", "", "", {"ページ"}});
    album.writeAlbum(pages);
    viewer::ALBUM* w = open(album, exporter().toStdString(), outDir.path() + "/long.mp4");
    w->exportVideoAction()->trigger();
    QProgressDialog* dialog = w->videoExport()->progressDialog();
    // A progress value above 0 shows that frames are being written while the window still handles
    // events.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->value() > 0; }, 60000))
        << "the window stays responsive and shows the progress";
    QPushButton* cancel = dialog->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("キャンセル"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(waitForExport(30000));
    EXPECT_TRUE(messages.empty());
    // Cancel leaves the output folder empty, with no partial file.
    EXPECT_TRUE(folderNames(outDir.path().toStdString()).empty());
}

TEST_F(ViewerMenuTest, AFailureIsToldWithTheExportersReason) {
    AlbumFolder album;
    album.writeAlbum({{"", "", "", {"一"}}});
    // The output folder does not exist, so the exporter fails and its reason follows the fixed
    // heading of the message.
    viewer::ALBUM* w = open(album, exporter().toStdString(), outDir.path() + "/no/such.mp4");
    w->exportVideoAction()->trigger();
    ASSERT_TRUE(waitForExport());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith(
        QStringLiteral("動画を書き出せませんでした。\n出力先のフォルダがありません")))
        << messages[0].toStdString();

    // Deleting the window makes the fixture's QPointer null, and the next open sets it again.
    delete w;
    // A save dialog closed without a file starts nothing.
    viewer::ALBUM* again = open(album, exporter().toStdString(), QString());
    again->exportVideoAction()->trigger();
    EXPECT_FALSE(again->videoExport()->running());
    EXPECT_EQ(again->videoExport()->progressDialog(), nullptr);
}

// A name that would write over the album is refused with a message, and the
// save dialog comes again; the next name is exported, the album untouched.
TEST_F(ViewerMenuTest, TheAlbumsOwnFilesAreRefusedAndTheDialogAsksAgain) {
    // The shared check, run here with the video exporter and the built album-video.
    viewer::test::expectOwnFilesRefusedThenExported(viewer::kVideoExport, exporter().toStdString());
}

} // namespace
} // namespace video::test
