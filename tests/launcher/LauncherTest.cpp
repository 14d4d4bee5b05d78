// The album launcher: which folder its arguments name, that it refuses what
// holds no album, and that the viewer beside it starts in the album folder.
#include "launcher/Launcher.h"
#include "tests/support/CapturedMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Copies the captured messages into a QStringList, so they can be compared whole against an
// expected list with EXPECT_EQ and joined with '|' in failure output.
QStringList texts(const testsupport::CapturedMessages& said) {
    return QStringList(said.messages.begin(), said.messages.end());
}

using namespace std::chrono_literals;

// A folder name with blanks and Japanese characters, as users name albums.
const QString kSpacedName = QStringLiteral("夏の 思い出 アルバム");

// Parent folders are made first, so nested paths such as "sozai/1.jpg" work in one call.
// ASSERT_TRUE inside a void helper returns only from this helper, so the calling test carries on
// after a failed open. Callers that only need a file to exist take the default bytes.
void writeFile(const QString& path, const QByteArray& bytes = "\r\n\r\n\r\n1\r\nhello\r\n") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A stand-in viewer: writes the folder it was started in to <itself>.cwd.
void writeStandIn(const QString& path) {
    // `pwd -P` prints the physical folder with every link resolved. "$0" is the path the script
    // was started by, so each copy writes its own .cwd beside itself. ExeOwner is added so the
    // script can be executed.
    writeFile(path, "#!/bin/sh\npwd -P > \"$0.cwd\"\n");
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
}

// What a stand-in wrote, waiting up to a few seconds for it; empty if nothing.
QString startedIn(const QString& standIn) {
    // Polls every 20 ms, about 500 tries over 10 s. A read counts only once it ends in a newline,
    // because the file can appear before pwd has finished writing. The loop then returns the line
    // without that newline.
    constexpr auto wait = 10s;
    QFile file(standIn + ".cwd");
    for (auto waited = 0ms; waited < wait; waited += 20ms) {
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray line = file.readAll();
            // pwd writes raw bytes in the locale's encoding, and the album name holds non-ASCII
            // characters, so the bytes are decoded with fromLocal8Bit.
            if (line.endsWith('\n')) return QString::fromLocal8Bit(line.chopped(1));
            file.close();
        }
        std::this_thread::sleep_for(20ms);
    }
    return {};
}

// Resolves links and dot segments like `pwd -P` does, so the comparison holds even when the
// temporary folder lies under a symbolic link. It gives an empty string for a path that does not
// exist.
QString canonical(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

// Builds one real album (a data.pgb file plus a sozai picture) beside near misses: an empty
// folder, a capitalised DATA.PGB, a folder named data.pgb, and two links named data.pgb. It also
// remembers the process's working folder.
class Launcher : public ::testing::Test {
  protected:
    void SetUp() override {
        // If the temporary folder could not be made, every path below would be meaningless, so
        // SetUp stops the test here.
        ASSERT_TRUE(root_.isValid());
        album_ = root_.filePath(kSpacedName);
        writeFile(album_ + "/data.pgb");
        writeFile(album_ + "/sozai/1.jpg", "not a picture");
        QDir().mkpath(root_.filePath("empty"));
        writeFile(root_.filePath("upper/DATA.PGB"));
        // mkpath makes data.pgb a directory here, not a file.
        QDir().mkpath(root_.filePath("folder named/data.pgb"));
        // data.pgb as links from elsewhere: to an album's file, and to a file
        // of another name.
        QDir().mkpath(root_.filePath("links"));
        // QFile::link makes a symbolic link on Unix. This one points at the album's own data.pgb;
        // the next points at a file named DATA.PGB.
        QFile::link(album_ + "/data.pgb", root_.filePath("links/data.pgb"));
        QDir().mkpath(root_.filePath("other link"));
        QFile::link(root_.filePath("upper/DATA.PGB"), root_.filePath("other link/data.pgb"));
        // QDir::setCurrent changes the working folder of the whole process, so TearDown restores
        // it before the next test runs.
        previousDir_ = QDir::currentPath();
    }
    void TearDown() override { QDir::setCurrent(previousDir_); }

    QString path(const QString& relative) const { return root_.filePath(relative); }

    QTemporaryDir root_;
    QString album_;
    QString previousDir_;
};

// Counts how often the starter was called, and keeps the arguments of the last call.
struct Started {
    int count = 0;
    QString program, folder;
};

// The lambda keeps `started` by reference, so the Started must outlive every call of the returned
// Starter. `succeeds` is what each call reports, which lets a test act out a viewer that fails to
// start.
launcher::Starter recordingStarter(Started& started, bool succeeds = true) {
    return [&started, succeeds](const QString& program, const QString& folder) {
        ++started.count;
        started.program = program;
        started.folder = folder;
        return succeeds;
    };
}

TEST_F(Launcher, StartsTheViewerInTheAlbumFolderItIsGiven) {
    // The relative cases below resolve against this folder.
    QDir::setCurrent(root_.path());
    const struct {
        const char* name;
        QStringList arguments;
    } cases[] = {
        {"folder", {album_}},
        {"folder with a trailing slash", {album_ + "/"}},
        {"data.pgb", {album_ + "/data.pgb"}},
        {"relative folder", {kSpacedName}},
        {"relative data.pgb", {kSpacedName + "/data.pgb"}},
        {"data.pgb reached through ..", {album_ + "/sozai/../data.pgb"}},
        {"a link to the album's data.pgb", {path("links/data.pgb")}},
    };
    // Each case gets a fresh Started and message list, so counts and messages never carry over
    // between cases.
    for (const auto& c : cases) {
        Started started;
        testsupport::CapturedMessages said;
        const bool opened =
            launcher::openAlbum(c.arguments, "/kit/tool/album", said, recordingStarter(started));
        EXPECT_TRUE(opened) << c.name;
        EXPECT_EQ(started.count, 1) << c.name;
        EXPECT_EQ(started.program, "/kit/tool/album") << c.name;
        // Every spelling, whether trailing slash, the file itself, relative, "..", or a link to
        // the file, must yield exactly the string album_.
        EXPECT_EQ(started.folder, album_) << c.name;
        EXPECT_TRUE(texts(said).isEmpty()) << c.name << ": " << texts(said).join('|').toStdString();
    }
}

// The refusal message quotes the argument as given, not a resolved path. The case list also shows
// that the name match is case-sensitive and that a link counts by its target's name.
TEST_F(Launcher, RefusesWhatHoldsNoAlbumWithAMessageAndStartsNothing) {
    const struct {
        const char* name;
        QStringList arguments;
        QString message;
    } cases[] = {
        {"folder without data.pgb", {path("empty")}, launcher::kNoAlbum.arg(path("empty"))},
        {"missing folder", {path("gone")}, launcher::kNoAlbum.arg(path("gone"))},
        {"missing data.pgb",
         {path("empty/data.pgb")},
         launcher::kNoAlbum.arg(path("empty/data.pgb"))},
        {"another file of the album",
         {album_ + "/sozai/1.jpg"},
         launcher::kNoAlbum.arg(album_ + "/sozai/1.jpg")},
        {"DATA.PGB in capitals",
         {path("upper/DATA.PGB")},
         launcher::kNoAlbum.arg(path("upper/DATA.PGB"))},
        {"a data.pgb linking to a file of another name",
         {path("other link/data.pgb")},
         launcher::kNoAlbum.arg(path("other link/data.pgb"))},
        {"folder holding a folder data.pgb",
         {path("folder named")},
         launcher::kNoAlbum.arg(path("folder named"))},
        {"no path", {}, launcher::kNeedOnePath},
        {"empty path", {QString()}, launcher::kNeedOnePath},
        {"two albums", {album_, album_}, launcher::kNeedOnePath},
    };
    for (const auto& c : cases) {
        Started started;
        testsupport::CapturedMessages said;
        const bool opened =
            launcher::openAlbum(c.arguments, "/kit/tool/album", said, recordingStarter(started));
        EXPECT_FALSE(opened) << c.name;
        EXPECT_EQ(started.count, 0) << c.name;
        // Comparing against a one-element list also proves that no second message was given.
        EXPECT_EQ(texts(said), QStringList{c.message}) << c.name;
    }
}

// The starter reports failure, so openAlbum returns false and names the program it tried to start.
TEST_F(Launcher, SaysSoWhenTheViewerCannotStart) {
    Started started;
    testsupport::CapturedMessages said;
    EXPECT_FALSE(
        launcher::openAlbum({album_}, "/kit/tool/album", said, recordingStarter(started, false)));
    EXPECT_EQ(texts(said), QStringList{launcher::kViewerFailed.arg("/kit/tool/album")});
}

// No starter is passed, so a real process runs. Its `pwd -P` output is compared with the album's
// canonical path.
TEST_F(Launcher, ARealViewerProcessRunsInTheAlbumFolder) {
    const QString viewer = path("kit/tool/album");
    writeStandIn(viewer);
    testsupport::CapturedMessages said;
    ASSERT_TRUE(launcher::openAlbum({album_ + "/data.pgb"}, viewer, said));
    EXPECT_EQ(startedIn(viewer), canonical(album_));
    EXPECT_TRUE(texts(said).isEmpty());

    // A viewer that is not there.
    EXPECT_FALSE(launcher::openAlbum({album_}, path("kit/tool/none"), said));
    EXPECT_EQ(texts(said), QStringList{launcher::kViewerFailed.arg(path("kit/tool/none"))});
}

// The built program, copied into an installed kit with a stand-in viewer
// beside it, and an album that carries viewers of its own.
class LauncherProgram : public Launcher {
  protected:
    // Copies the built launcher from ALBUM_KIT_DIR into installed/tool and places a shell viewer
    // named "album" beside it. Two more scripts go into the album folder, so a run of the wrong
    // viewer leaves its own .cwd file.
    void SetUp() override {
        Launcher::SetUp();
        launcher_ = path("installed/tool/album-open");
        QDir().mkpath(path("installed/tool"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ALBUM_KIT_DIR "/tool/album-open"), launcher_));
        viewer_ = path("installed/tool/album");
        writeStandIn(viewer_);
        for (const QString& copy : {QStringLiteral("ｱﾙﾊﾞﾑ"), QStringLiteral("album")})
            writeStandIn(album_ + "/" + copy);
    }

    QString launcher_, viewer_;
};

TEST_F(LauncherProgram, StartsTheViewerBesideItselfNotTheAlbumsCopy) {
    QProcess run;
    // The launcher starts in the empty folder, so neither the album nor the install folder is its
    // working folder.
    run.setWorkingDirectory(path("empty"));
    run.start(launcher_, {album_ + "/data.pgb"});
    ASSERT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();

    EXPECT_EQ(startedIn(viewer_), canonical(album_));
    // Either of these .cwd files would mean a script inside the album had been run.
    EXPECT_FALSE(QFile::exists(album_ + "/ｱﾙﾊﾞﾑ.cwd"));
    EXPECT_FALSE(QFile::exists(album_ + "/album.cwd"));
}

TEST_F(LauncherProgram, WaitsOnItsMessageWithoutStartingAnythingForAFolderWithoutAlbum) {
    QProcess run;
    run.start(launcher_, {path("empty")});
    ASSERT_TRUE(run.waitForStarted());
    // The message box is modal: the program stays until it is answered.
    EXPECT_FALSE(run.waitForFinished(1500));
    EXPECT_FALSE(QFile::exists(viewer_ + ".cwd"));
    // Killed and then reaped, so no process outlives the test.
    run.kill();
    run.waitForFinished();
}

} // namespace
