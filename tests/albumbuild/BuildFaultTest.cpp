#include "tests/albumbuild/BuildFixture.h"

#include "core/AlbumFile.h"
#include "samplemedia/SamplePhotos.h"
#include "samplemedia/SamplePictures.h"
#include "tests/albumbuild/SyscallSpy.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
#include <set>

using namespace albumbuild;

namespace {

// Every fault starts from an album built before, whose data.pgb must survive.
class BuildFault : public BuildFixture {
  protected:
    void SetUp() override {
        BuildFixture::SetUp();
        page(1, media("old1.jpg", "old picture 1"), "", "", "old");
        page(2, media("old2.jpg", "old picture 2"), "", "", "old too");
        ASSERT_TRUE(build().ok);
        oldAlbum = readFile(albumFile(start));
        oldViewer = readFile(viewerCopy(start));
        request.table = {};
        request.pageCount = 0;
    }

    // The album file the request would give, straight from the page blocks.
    std::string newAlbum() const {
        std::string bytes;
        for (int p = 1; p <= request.pageCount; ++p)
            bytes += core::writePage(p, request.table[p]).bytes;
        return bytes;
    }

    void expectOldAlbumIntact() const {
        EXPECT_EQ(readFile(albumFile(start)), oldAlbum);
        for (const auto& name : namesIn(albumFolder(start)))
            EXPECT_NE(name.front(), '.') << "left in the album folder: " << name;
        for (const auto& name : namesIn(mediaFolder(start)))
            EXPECT_NE(name.front(), '.') << "left in sozai: " << name;
    }

    std::string oldAlbum, oldViewer;
};

} // namespace

// A source that is gone, or that is there and cannot be read, is named as the
// source; the copy's target is not blamed.
TEST_F(BuildFault, MediaFileGoneOrUnreadableStopsAtThatFileAndKeepsEarlierCopies) {
    struct Case {
        std::string name;
        bool duringBuild; // else before the build starts
        bool folder;      // a folder takes the file's place, else it is deleted
    } cases[] = {{"deleted before the build", false, false},
                 {"deleted while page 1 is copied", true, false},
                 {"a folder in its place while page 1 is copied", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        request.table = {};
        const std::string first = media("a.jpg", "new picture 1");
        const std::string second = media("b.jpg", "new picture 2");
        page(1, first, "", "", "new");
        page(2, second, "", "");
        page(3, media("c.jpg", "new picture 3"), "", "");
        auto takeAway = [&] {
            fs::remove(second);
            if (c.folder) fs::create_directory(second);
        };
        if (!c.duringBuild) takeAway();

        BuildResult result = build([&](const fs::path& file) {
            if (c.duringBuild && file == first) takeAway();
        });
        fs::remove(second);

        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.failedFile, second);
        EXPECT_NE(result.message.find("2 ページの画像ファイル「" + second + "」を読み込めません"),
                  std::string::npos)
            << result.message;
        EXPECT_NE(result.message.find(c.folder ? "：同じ名前のフォルダがあります。"
                                               : "：ファイルが見つかりません。"),
                  std::string::npos)
            << result.message;
        EXPECT_EQ(readFile(mediaFolder(start) / "1.jpg"), "new picture 1"); // copied before: stays
        EXPECT_EQ(readFile(mediaFolder(start) / "2.jpg"), "old picture 2");
        EXPECT_FALSE(fs::exists(mediaFolder(start) / "3.jpg"));
        EXPECT_EQ(readFile(viewerCopy(start)), oldViewer);
        expectOldAlbumIntact();
    }
}

TEST_F(BuildFault, MissingOrUnreadableViewerProgramIsNamedAndLeavesDataAlone) {
    page(1, media("a.jpg", "new picture"), "", "", "new");
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder in its place" : "missing");
        fs::remove(viewerSource(start));
        if (folder) fs::create_directory(viewerSource(start));

        BuildResult result = build();

        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.failedFile, viewerSource(start).string());
        EXPECT_NE(result.message.find(
                      "アルバム表示プログラム「" + viewerSource(start).string() +
                      "」を読み込めません：" +
                      (folder ? "同じ名前のフォルダがあります。" : "ファイルが見つかりません。")),
                  std::string::npos)
            << result.message;
        EXPECT_EQ(readFile(viewerCopy(start)), oldViewer);
        expectOldAlbumIntact();
    }
}

TEST_F(BuildFault, ReadOnlyFolderNamesWhatCouldNotBeWritten) {
    page(1, media("a.jpg", "new picture"), "", "", "new");
    struct Case {
        std::string name;
        fs::path readOnly;
        fs::path failedFile;
    } cases[] = {
        {"the album folder", albumFolder(start), viewerCopy(start)},
        {"the media folder", mediaFolder(start), mediaFolder(start)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::chmod(c.readOnly.c_str(), 0555);
        auto outcome = inChild([&]() -> std::string {
            if (!dropPrivileges()) return "skip";
            if (::access(c.readOnly.c_str(), W_OK) == 0) return "skip";
            return encode(build());
        });
        ::chmod(c.readOnly.c_str(), 0755);
        ASSERT_TRUE(outcome);
        if (*outcome == "skip") GTEST_SKIP() << "cannot give up the right to write anywhere";

        BuildResult result = decode(*outcome);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.failedFile, c.failedFile.string());
        EXPECT_NE(result.message.find("許可されていません"), std::string::npos) << result.message;
        expectOldAlbumIntact();
    }
}

TEST_F(BuildFault, DiskFullHalfwayLeavesNoPartFile) {
    constexpr rlim_t kLimit = 64 * 1024; // the largest file the "disk" takes
    const std::string big(kLimit * 2, 'x');
    struct Case {
        std::string name;
        bool bigPicture, bigText, bigViewer;
        fs::path failedFile;
    } cases[] = {
        {"a picture", true, false, false, mediaFolder(start) / "2.jpg"},
        {"the viewer", false, false, true, viewerCopy(start)},
        {"the album file", false, true, false, albumFile(start)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        request.table = {};
        page(1, media("a.jpg", "new picture 1"), "", "", "new");
        page(2, media("b.jpg", c.bigPicture ? big : "new picture 2"), "", "", c.bigText ? big : "");
        writeFile(viewerSource(start), c.bigViewer ? big : "viewer");

        auto outcome = inChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{kLimit, kLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            return encode(build());
        });

        ASSERT_TRUE(outcome);
        BuildResult result = decode(*outcome);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.failedFile, c.failedFile.string());
        EXPECT_NE(result.message.find("ディスクの空きが足りません"), std::string::npos)
            << result.message;
        EXPECT_EQ(readFile(mediaFolder(start) / "2.jpg"),
                  c.bigPicture ? "old picture 2" : "new picture 2");
        // The viewer is copied after the media and before the album file.
        EXPECT_EQ(readFile(viewerCopy(start)), c.bigText ? "viewer" : oldViewer);
        expectOldAlbumIntact();
    }
}

TEST_F(BuildFault, KilledBuildLeavesOldOrCompleteAlbumFile) {
    // Long texts, so that writing the album file takes a while.
    const std::string line(400, 'w');
    for (int p = 1; p <= 100; ++p)
        page(p, p % 10 == 0 ? media(std::to_string(p) + ".gif", std::string(20000, 'g')) : "", "",
             "", line + "\r\n" + line + "\r\n" + line);
    const std::string complete = newAlbum();
    ASSERT_NE(complete, oldAlbum);

    // At a chosen file: before it is copied or written.
    const int killAt[] = {1, 5, 11, 12}; // first picture, a later one, the viewer, the album file
    for (int at : killAt) {
        SCOPED_TRACE(at);
        auto outcome = inChild([&] {
            int calls = 0;
            build([&](const fs::path&) {
                if (++calls == at) ::raise(SIGKILL);
            });
            return std::string("not killed");
        });
        EXPECT_FALSE(outcome);
        EXPECT_EQ(readFile(albumFile(start)), oldAlbum);
    }
    // Inside the writing of the album file: half of it written.
    auto outcome = inChild([&] {
        spy::killInsideWriteTo(core::kAlbumFileName);
        build();
        return std::string("not killed");
    });
    EXPECT_FALSE(outcome);
    EXPECT_EQ(readFile(albumFile(start)), oldAlbum);

    // At any moment of a build, the time of one measured first.
    auto startBuild = [&] {
        pid_t child = ::fork();
        if (child == 0) {
            build();
            ::_exit(0);
        }
        return child;
    };
    const auto began = std::chrono::steady_clock::now();
    ::waitpid(startBuild(), nullptr, 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - began);
    writeFile(albumFile(start), oldAlbum);
    std::mt19937 random(7);
    std::uniform_int_distribution<long> moment(0, took.count() * 6 / 5);
    int sawOld = 0, sawNew = 0;
    for (int i = 0; i < 12; ++i) {
        pid_t child = startBuild();
        ::usleep(static_cast<useconds_t>(moment(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const std::string now = readFile(albumFile(start));
        if (now == oldAlbum)
            ++sawOld;
        else
            EXPECT_EQ(now, complete) << "after kill " << i;
        if (now == complete) {
            ++sawNew;
            writeFile(albumFile(start), oldAlbum);
        }
    }
    RecordProperty("killedBeforeTheAlbumFile", sawOld);
    RecordProperty("killedAfterTheAlbumFile", sawNew);

    // The next build clears what the killed ones left.
    BuildResult result = build();
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(readFile(albumFile(start)), complete);
    oldAlbum = complete;
    expectOldAlbumIntact();
}

// Each copy in sozai, a converted phone picture among them, reaches the disk
// before its rename, and sozai's entries before the album file that names them
// takes its name: a power cut never leaves a data.pgb naming media that are not
// there.
TEST_F(BuildFault, MediaAreSyncedBeforeTheAlbumFileThatNamesThemIsInPlace) {
    ASSERT_TRUE(
        samplemedia::writePng(sources / "screen.png", samplemedia::halvesPicture({64, 32})));
    page(1, media("a.jpg", "new picture"), "", "", "new");
    page(2, (sources / "screen.png").string(), "", "");
    page(3, media("b.jpg", "another picture"), "", "");
    const fs::path sozai = fs::canonical(mediaFolder(start));

    spy::recordSyncs(albumFile(start));
    BuildResult result = build();
    spy::stopRecording();
    ASSERT_TRUE(result.ok) << result.message;
    const std::vector<spy::Call> calls = spy::recordedCalls();

    const auto albumRename = std::find_if(calls.begin(), calls.end(), [](const spy::Call& c) {
        return c.what == "rename" && c.to.filename() == core::kAlbumFileName;
    });
    ASSERT_NE(albumRename, calls.end());
    std::set<std::string> placed;
    auto lastPlaced = calls.end();
    for (auto it = calls.begin(); it != calls.end(); ++it) {
        if (it->what != "rename" || fs::weakly_canonical(it->to.parent_path()) != sozai) continue;
        SCOPED_TRACE(it->to.string());
        placed.insert(it->to.filename().string());
        lastPlaced = it;
        EXPECT_LT(it, albumRename);
        EXPECT_TRUE(std::any_of(calls.begin(), it, [&](const spy::Call& c) {
            return c.what == "fsync" && c.file.filename() == it->file.filename();
        })) << "renamed into sozai before it was synced";
    }
    EXPECT_EQ(placed.size(), 3u);
    ASSERT_NE(lastPlaced, calls.end());
    EXPECT_TRUE(std::any_of(lastPlaced, albumRename, [&](const spy::Call& c) {
        return c.what == "fsync" && c.file == sozai;
    })) << "sozai is not synced between its last rename and the album file's";
}

TEST_F(BuildFault, TemporaryAlbumFileAndAlbumFolderAreSyncedAroundTheRename) {
    page(1, media("a.jpg", "new picture"), "", "", "new");
    const std::string complete = newAlbum();
    const fs::path folder = fs::canonical(albumFolder(start));

    spy::recordSyncs(albumFile(start));
    BuildResult result = build();
    const std::vector<spy::Sync> syncs = spy::stopRecording();
    ASSERT_TRUE(result.ok) << result.message;

    // The new bytes reach the disk under another name while data.pgb is still
    // the old one; the folder is synced once the rename has made them data.pgb.
    auto file = std::find_if(syncs.begin(), syncs.end(), [&](const spy::Sync& s) {
        return !s.folder && s.content == complete;
    });
    ASSERT_NE(file, syncs.end()) << "the new album file is never synced";
    EXPECT_EQ(file->file.parent_path(), folder);
    EXPECT_NE(file->file.filename(), core::kAlbumFileName);
    EXPECT_EQ(file->albumFile, oldAlbum);
    auto after = std::find_if(file, syncs.end(), [&](const spy::Sync& s) {
        return s.folder && s.file == folder && s.albumFile == complete;
    });
    EXPECT_NE(after, syncs.end()) << "the album folder is not synced after the rename";
}

// The album file renamed into place is the new album even when the album
// folder cannot be synced after: the build says it is written and not yet
// sure to stay, and stops as a failure does, so the editor keeps its pages.
TEST_F(BuildFault, AnAlbumFolderNotSyncedAfterTheRenameIsToldAsWrittenNotSynced) {
    page(1, media("a.jpg", "new picture"), "", "", "new");
    const std::string complete = newAlbum();
    spy::failSyncOfExactly(fs::canonical(albumFolder(start)));
    const BuildResult result = build();
    spy::failSyncOfExactly({});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failedFile, albumFile(start).string());
    EXPECT_NE(result.message.find("は書き込みましたが、そのフォルダをディスクに同期できません"),
              std::string::npos)
        << result.message;
    EXPECT_EQ(result.message.find("書き込めません"), std::string::npos) << result.message;
    EXPECT_EQ(readFile(albumFile(start)), complete);
}
