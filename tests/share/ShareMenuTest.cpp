// "スマートフォンで見る…" beside the exports in the album window's menu: found as
// they are, and run with the album folder in a window of its own.
#include "tests/support/Files.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/Album.h"
#include "viewer/ExportRunner.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>

namespace share::test {
namespace {

namespace fs = std::filesystem;
using viewer::test::AlbumFolder;

// Writes a one-page album and opens an album window on it, with picture prefetching off and the
// given share program. The members are built before the constructor body runs, so the context can
// refer to media and said. Messages land in said instead of on screen.
struct MenuRun {
    explicit MenuRun(const fs::path& shareProgram) {
        album.writeAlbum({{"", "", "", {"一"}}});
        viewer::ViewerContext context{media, said};
        context.albumDir = album.dir();
        context.prefetchPictures = false;
        context.shareProgram = shareProgram;
        window = new viewer::ALBUM(context);
        window->show();
    }
    // The QPointer becomes null if the window has already gone, and deleting null does nothing.
    ~MenuRun() { delete window.data(); }
    AlbumFolder album;
    media::RecordingMedia media;
    testsupport::CapturedMessages said;
    QPointer<viewer::ALBUM> window;
};

TEST(ShareMenu, RunsTheProgramWithTheAlbumFolder) {
    // A stand-in for album-share that writes down what it was given.
    QTemporaryDir kit;
    const QString given = kit.filePath("given.txt");
    const fs::path program = fs::path(kit.path().toStdString()) / "album-share";
    // The arguments are written one per line into a .part file that is then renamed, so given
    // appears only when it is complete and the wait below never reads it half-written.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << given.toStdString()
                           << ".part' && mv '" << given.toStdString() << ".part' '"
                           << given.toStdString() << "'\n";
    // Without the execute bit the script could not be run.
    fs::permissions(program, fs::perms::owner_all);
    // A lookup for the share kind beside a tool in kit's folder must find this program.
    EXPECT_EQ(viewer::findExporter(fs::path(kit.path().toStdString()) / "tool", viewer::kShareKind),
              program);

    MenuRun run(program);
    QAction* share = run.window->shareAction();
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->text(), QStringLiteral("スマートフォンで見る…"));
    share->trigger();
    // The program runs apart from the test, so the file is polled for up to ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(given); }, 10000));
    const std::string album = run.window->state().albumDir;
    // Two arguments are expected, "--" and then the album folder: with an album at /tmp/a the file
    // reads "--\n/tmp/a\n".
    EXPECT_EQ(testsupport::readFile(given.toStdString()), "--\n" + album + "\n");
    EXPECT_TRUE(run.said.messages.empty());
}

TEST(ShareMenu, IsNotOfferedWithoutTheProgramAndTellsWhenItCannotStart) {
    // With an empty program path the menu offers no share action at all.
    EXPECT_EQ(MenuRun({}).window->shareAction(), nullptr);

    // A path that does not exist still gives the action; triggering it must then produce exactly
    // one message.
    MenuRun run("/nonexistent/album-share");
    ASSERT_NE(run.window->shareAction(), nullptr);
    run.window->shareAction()->trigger();
    ASSERT_EQ(run.said.messages.size(), 1u);
    EXPECT_EQ(run.said.messages[0],
              QStringLiteral("スマートフォンで見られるようにできませんでした。"));
}

} // namespace
} // namespace share::test
