/*
 * Tests the album build through BuildFixture. Each test declares pages with page(n, picture, tune,
 * sound, text), runs build(), and checks the album file, the copies in sozai, the viewer copy and
 * the leftovers. The first tests pin down the output: CRLF lines per page, media named by page
 * number, and replacement of earlier builds. The later ones kill builds in a child process at
 * points set through the syscall spy, or run two builds at once. They check that the next build
 * clears only the work folders and temporary files a build made, as listed in its ".folvane-build"
 * marker.
 */
#include "tests/albumbuild/BuildFixture.h"

#include "core/AlbumFile.h"
#include "tests/albumbuild/SyscallSpy.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <vector>

using namespace albumbuild;

namespace {

using Build = BuildFixture;

// If stat fails, st stays zeroed and 0 is returned.
ino_t inodeOf(const fs::path& file) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    return st.st_ino;
}

// Only the album's own files: no temporary left behind.
void expectNoLeftovers(const fs::path& start) {
    // Names starting with a dot are the build's work and temporary names, so any of them left
    // after a build counts as a leftover.
    for (const auto& name : namesIn(albumFolder(start)))
        EXPECT_NE(name.front(), '.') << "left in the album folder: " << name;
    for (const auto& name : namesIn(mediaFolder(start)))
        EXPECT_NE(name.front(), '.') << "left in sozai: " << name;
}

} // namespace

// Each page writes picture, tune, sound, a line count and its text lines, all CRLF-ended. Page 1
// traces to "1.jpg", "1.mid", "", "2", then its two lines in Shift_JIS. Page 2 has tune "true"
// with no file and an empty text counted as one empty line. Page 3's .jpeg is stored as "3jpeg".
TEST_F(Build, SmallAlbumIsWrittenByteForByteWithItsMediaAndViewer) {
    const std::string sea = media("海.jpg", "picture of the sea");
    const std::string tune = media("a.mid", "MThd tune");
    const std::string photo = media("夏.jpeg", "a jpeg photo");
    const std::string voice = media("voice.wav", "RIFF voice");
    page(1, sea, tune, "", "夏\r\n海");
    page(2, "", "true", "");
    page(3, photo, "", voice, "");

    std::vector<fs::path> progress;
    BuildResult result = build([&](const fs::path& file) { progress.push_back(file); });

    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(readFile(albumFile(start)), "1.jpg\r\n1.mid\r\n\r\n2\r\n" + sjis("夏") + "\r\n" +
                                              sjis("海") + "\r\n" + "\r\ntrue\r\n\r\n1\r\n\r\n" +
                                              "3jpeg\r\n\r\n3.wav\r\n1\r\n\r\n");
    const fs::path sozai = mediaFolder(start);
    EXPECT_EQ(namesIn(sozai), (std::set<std::string>{"1.jpg", "1.mid", "3jpeg", "3.wav"}));
    EXPECT_EQ(readFile(sozai / "1.jpg"), "picture of the sea");
    EXPECT_EQ(readFile(sozai / "1.mid"), "MThd tune");
    EXPECT_EQ(readFile(sozai / "3jpeg"), "a jpeg photo");
    EXPECT_EQ(readFile(sozai / "3.wav"), "RIFF voice");
    EXPECT_EQ(readFile(viewerCopy(start)), readFile(viewerSource(start)));
    EXPECT_EQ(namesIn(albumFolder(start)), (std::set<std::string>{"data.pgb", "sozai", "ｱﾙﾊﾞﾑ"}));
    // Progress names each source in page order, then the viewer, and the album file last.
    EXPECT_EQ(progress, (std::vector<fs::path>{sea, tune, photo, voice, viewerSource(start),
                                               albumFile(start)}));
}

TEST_F(Build, WhatEachPageCopies) {
    struct Case {
        std::string name;
        std::vector<std::array<std::string, 4>> pages; // picture, tune, sound, text
        std::map<std::string, std::string> sozai;      // stored name -> content
        std::string albumFile;
    } cases[] = {
        {"a page with only text copies nothing",
         {{"", "", "", "only words"}},
         {},
         "\r\n\r\n\r\n1\r\nonly words\r\n"},
        {"a continued tune copies no tune and its block names none",
         {{"", "@tune.mid", "", ""}, {"", "true", "", ""}},
         {{"1.mid", "tune"}},
         "\r\n1.mid\r\n\r\n1\r\n\r\n\r\ntrue\r\n\r\n1\r\n\r\n"},
        {"a .jpeg picture is stored without its dot",
         {{"", "", "", ""}, {"@photo.jpeg", "", "", ""}},
         {{"2jpeg", "photo"}},
         "\r\n\r\n\r\n1\r\n\r\n2jpeg\r\n\r\n\r\n1\r\n\r\n"},
        {"a file used by several pages is copied once for each",
         {{"@sea.bmp", "", "", ""}, {"@sea.bmp", "", "", ""}, {"", "", "@sea.bmp", ""}},
         {{"1.bmp", "sea"}, {"2.bmp", "sea"}, {"3.bmp", "sea"}},
         "1.bmp\r\n\r\n\r\n1\r\n\r\n2.bmp\r\n\r\n\r\n1\r\n\r\n\r\n\r\n3.bmp\r\n1\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no album folder and an empty page table, so nothing carries over
        // from the case before.
        fs::remove_all(albumFolder(start));
        request.table = {};
        request.pageCount = 0;
        // "@name" makes a media file whose content is the name up to its first dot: "@tune.mid"
        // becomes a file tune.mid holding "tune". Other values, such as "true", pass through as
        // they are.
        auto field = [&](const std::string& value) {
            if (value.empty() || value.front() != '@') return value;
            const std::string name = value.substr(1);
            return media(name, name.substr(0, name.find('.')));
        };
        int p = 0;
        for (const auto& pg : c.pages)
            page(++p, field(pg[0]), field(pg[1]), field(pg[2]), pg[3]);

        BuildResult result = build();

        ASSERT_TRUE(result.ok) << result.message;
        EXPECT_EQ(readFile(albumFile(start)), c.albumFile);
        std::map<std::string, std::string> sozai;
        for (const auto& name : namesIn(mediaFolder(start)))
            sozai[name] = readFile(mediaFolder(start) / name);
        EXPECT_EQ(sozai, c.sozai);
    }
}

// Two pages taking one source get two separate files, with neither sharing the source's inode, not
// hard links.
TEST_F(Build, SharedFileBecomesSeparateCopies) {
    const std::string sea = media("sea.jpg", "sea");
    page(1, sea, "", "");
    page(2, sea, "", "");
    ASSERT_TRUE(build().ok);
    const fs::path sozai = mediaFolder(start);
    EXPECT_NE(inodeOf(sozai / "1.jpg"), inodeOf(sozai / "2.jpg"));
    EXPECT_NE(inodeOf(sozai / "1.jpg"), inodeOf(sea));
}

TEST_F(Build, CreatesMissingAlbumFolders) {
    page(1, media("a.gif", "gif"), "", "");
    ASSERT_FALSE(fs::exists(albumFolder(start)));
    ASSERT_TRUE(build().ok);
    EXPECT_EQ(readFile(mediaFolder(start) / "1.gif"), "gif");
    EXPECT_TRUE(fs::exists(albumFile(start)));
}

// After the first build, sozai holds 1.jpg, 1.mid and 2.jpg. The second build of one page rewrites
// 1.jpg and adds 1.wav, and must leave 1.mid, 2.jpg and keep.txt as they were.
TEST_F(Build, SecondBuildReplacesDataMediaAndViewerAndKeepsOtherFiles) {
    page(1, media("a.jpg", "first picture"), media("a.mid", "first tune"), "", "first");
    page(2, media("b.jpg", "second picture"), "", "", "second");
    ASSERT_TRUE(build().ok);
    const fs::path sozai = mediaFolder(start);
    writeFile(sozai / "keep.txt", "the user's own file");

    request.table = {};
    request.pageCount = 0;
    page(1, media("c.jpg", "new picture"), "", media("c.wav", "new sound"), "new");
    writeFile(viewerSource(start), "#!/bin/sh\necho viewer 2\n");
    BuildResult result = build();

    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(readFile(albumFile(start)), "1.jpg\r\n\r\n1.wav\r\n1\r\nnew\r\n");
    EXPECT_EQ(readFile(sozai / "1.jpg"), "new picture");
    EXPECT_EQ(readFile(sozai / "1.wav"), "new sound");
    // Names this build does not write are left as they were.
    EXPECT_EQ(readFile(sozai / "1.mid"), "first tune");
    EXPECT_EQ(readFile(sozai / "2.jpg"), "second picture");
    EXPECT_EQ(readFile(sozai / "keep.txt"), "the user's own file");
    EXPECT_EQ(readFile(viewerCopy(start)), "#!/bin/sh\necho viewer 2\n");
    expectNoLeftovers(start);
}

TEST_F(Build, ViewerCopyKeepsItsRunBitAndReplacesARunningViewer) {
    // A real program, so a running copy is busy for writing.
    std::error_code ec;
    // /bin/sleep stands for the viewer so the copy can be run. Without it the test is skipped.
    fs::copy_file("/bin/sleep", viewerSource(start), fs::copy_options::overwrite_existing, ec);
    if (ec) GTEST_SKIP() << "no /bin/sleep to stand for the viewer";
    page(1, "", "", "", "text");
    ASSERT_TRUE(build().ok);
    const fs::path copy = viewerCopy(start);
    EXPECT_NE(fs::status(copy).permissions() & fs::perms::owner_exec, fs::perms::none);

    // The child runs the copied viewer with argument 30, so it stays running for the length of the
    // test.
    pid_t running = ::fork();
    if (running == 0) {
        ::execl(copy.c_str(), "ｱﾙﾊﾞﾑ", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Wait until it runs, so its file is busy for writing.
    const fs::path exe = "/proc/" + std::to_string(running) + "/exe";
    bool started = false;
    // The loop waits up to 200 × 10 ms, about 2 seconds, for /proc to show the child running the
    // copy.
    for (int i = 0; i < 200 && !started; ++i) {
        started = fs::read_symlink(exe, ec) == copy;
        if (!started) ::usleep(10000);
    }
    writeFile(viewerSource(start), "#!/bin/sh\necho newer viewer\n");
    fs::permissions(viewerSource(start), fs::perms(0750));
    // The second build runs only if the viewer started. The child is killed either way before the
    // assertions, so a failed assertion leaves no process behind.
    BuildResult result = started ? build() : BuildResult{false, {}, "the viewer did not start"};
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);

    ASSERT_TRUE(started);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(readFile(copy), "#!/bin/sh\necho newer viewer\n");
    // The new source's 0750 mode must reach the copy, not just its run bit.
    EXPECT_EQ(fs::status(copy).permissions(), fs::perms(0750));
    expectNoLeftovers(start);
}

// A page may take its media from the album's own "sozai", from a build before.
TEST_F(Build, MediaFromTheAlbumsOwnFolderStayWithTheirPages) {
    struct Case {
        std::string name;
        std::vector<std::string> pictures; // page p's picture; "sozai:N" is sozai/N.jpg
        std::map<std::string, std::string> expected;
    } cases[] = {
        {"a page rebuilt from its own copy keeps it",
         {"sozai:1", "sozai:2"},
         {{"1.jpg", "old 1"}, {"2.jpg", "old 2"}, {"3.jpg", "old 3"}}},
        {"two pages swapping their pictures",
         {"sozai:2", "sozai:1"},
         {{"1.jpg", "old 2"}, {"2.jpg", "old 1"}, {"3.jpg", "old 3"}}},
        {"pages moving down by one",
         {"sozai:2", "sozai:3", "new.jpg"},
         {{"1.jpg", "old 2"}, {"2.jpg", "old 3"}, {"3.jpg", "new"}}},
        {"a page's own copy also used by the next page",
         {"sozai:1", "sozai:1", "sozai:2"},
         {{"1.jpg", "old 1"}, {"2.jpg", "old 1"}, {"3.jpg", "old 2"}}},
        {"a later page taking a picture an earlier page replaces",
         {"new.jpg", "sozai:3", "sozai:1"},
         {{"1.jpg", "new"}, {"2.jpg", "old 3"}, {"3.jpg", "old 1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(albumFolder(start));
        request.table = {};
        request.pageCount = 0;
        for (int p = 1; p <= 3; ++p)
            page(p, media("old" + std::to_string(p) + ".jpg", "old " + std::to_string(p)), "", "");
        ASSERT_TRUE(build().ok);
        // This inode is compared at the end when page 1 takes its own earlier 1.jpg.
        const ino_t ownInode = inodeOf(mediaFolder(start) / "1.jpg");

        request.table = {};
        request.pageCount = 0;
        int p = 0;
        for (const auto& picture : c.pictures) {
            ++p;
            // "sozai:N" picks sozai/N.jpg from the build before. Swapping and shifting cases need
            // each old copy read before its name is written over.
            if (picture.rfind("sozai:", 0) == 0)
                page(p, inSozai(picture.substr(6) + ".jpg"), "", "");
            else
                page(p, media(picture, "new"), "", "");
        }
        BuildResult result = build();

        ASSERT_TRUE(result.ok) << result.message;
        std::map<std::string, std::string> sozai;
        for (const auto& name : namesIn(mediaFolder(start)))
            sozai[name] = readFile(mediaFolder(start) / name);
        EXPECT_EQ(sozai, c.expected);
        // When page 1 takes sozai/1.jpg, the file is left in place rather than rewritten.
        if (c.pictures.front() == "sozai:1") { // copying a file onto itself is skipped
            EXPECT_EQ(inodeOf(mediaFolder(start) / "1.jpg"), ownInode);
        }
    }
}

// The start folder's tool/album is taken first, then the installed one. When neither exists, the
// start folder's path is returned even though no file is there.
TEST_F(BuildFixture, ViewerComesFromTheStartFolderElseFromBesideTheEditor) {
    const fs::path installed = root / "installed";
    fs::create_directories(installed / "tool");
    writeFile(installed / "tool" / "album", "installed viewer");
    // The start folder's own tool/album wins.
    EXPECT_EQ(viewerSource(start, installed), start / "tool" / "album");
    fs::remove(start / "tool" / "album");
    EXPECT_EQ(viewerSource(start, installed), installed / "tool" / "album");
    // With neither, the start folder's path is named, so a check can report it missing.
    EXPECT_EQ(viewerSource(start, root / "nowhere"), start / "tool" / "album");
    EXPECT_EQ(viewerSource(start), start / "tool" / "album");
}

// The build's work folder and temporary files take new names of their own:
// files and folders of the user's under like names are never taken or removed.
TEST_F(Build, UsersFilesNamedLikeTheBuildsWorkFilesAreLeftAlone) {
    const fs::path album = albumFolder(start);
    const fs::path sozai = mediaFolder(start);
    fs::create_directories(sozai);
    // Each entry looks like a build's work file but is not one made by a build: a folder without
    // the suffix, a suffixed folder without a marker, a marker without the build's heading,
    // temporary names without the suffix, and a suffixed name that no marker lists.
    const std::map<fs::path, std::string> users = {
        {sozai / ".building" / "mine.txt", "the user's notes"},
        {sozai / ".building-abcdefgh" / "mine.txt", "no marker here"},
        {sozai / ".building-ABCDEFGH" / ".folvane-build", "not a build's marker"},
        {album / ".data.pgb.tmp", "the user's own .data.pgb.tmp"},
        {album / ".ｱﾙﾊﾞﾑ.tmp", "the user's own .ｱﾙﾊﾞﾑ.tmp"},
        {album / ".data.pgb-abcdefgh.tmp", "named as a build would name it"},
    };
    // An empty folder holds nothing to lose only when the build made it.
    const fs::path emptyFolders[] = {sozai / "旅行", sozai / ".building-new"};
    for (const auto& [file, content] : users) {
        fs::create_directories(file.parent_path());
        writeFile(file, content);
    }
    for (const fs::path& folder : emptyFolders)
        fs::create_directories(folder);
    auto expectUsersFilesIntact = [&] {
        for (const auto& [file, content] : users)
            EXPECT_EQ(readFile(file), content) << file;
        for (const fs::path& folder : emptyFolders)
            EXPECT_TRUE(fs::is_directory(folder)) << folder;
        std::set<std::string> dotNames;
        for (const fs::path& folder : {album, sozai})
            for (const auto& name : namesIn(folder))
                if (name.front() == '.') dotNames.insert(name);
        // Exactly the user's dot names may remain, so any work name the build left would also fail
        // this check.
        EXPECT_EQ(dotNames,
                  (std::set<std::string>{".building", ".building-abcdefgh", ".building-ABCDEFGH",
                                         ".building-new", ".data.pgb.tmp", ".ｱﾙﾊﾞﾑ.tmp",
                                         ".data.pgb-abcdefgh.tmp"}));
    };
    page(1, media("a.jpg", "picture"), "", "", "text");

    ASSERT_TRUE(build().ok);
    EXPECT_EQ(readFile(albumFile(start)), "1.jpg\r\n\r\n\r\n1\r\ntext\r\n");
    expectUsersFilesIntact();

    // A build that fails after its work files were made.
    fs::remove(viewerSource(start));
    EXPECT_FALSE(build().ok);
    expectUsersFilesIntact();
}

TEST_F(Build, KilledBuildsWorkFilesAreClearedByTheNextBuild) {
    page(1, media("a.jpg", "picture"), "", "", "text");
    // The child is killed while writing the album file, so it is expected never to return its
    // string.
    auto outcome = inChild([&] {
        spy::killInsideWriteTo(core::kAlbumFileName);
        build();
        return std::string("not killed");
    });
    ASSERT_FALSE(outcome);
    auto leftovers = [&] {
        std::set<std::string> names;
        for (const fs::path& folder : {albumFolder(start), mediaFolder(start)})
            for (const auto& name : namesIn(folder))
                if (name.front() == '.') names.insert(name);
        return names;
    };
    const std::set<std::string> left = leftovers();
    EXPECT_TRUE(std::any_of(left.begin(), left.end(),
                            [](const std::string& n) { return n.starts_with(".data.pgb-"); }));
    EXPECT_TRUE(std::any_of(left.begin(), left.end(),
                            [](const std::string& n) { return n.starts_with(".building-"); }));

    ASSERT_TRUE(build().ok);
    EXPECT_TRUE(leftovers().empty()) << *leftovers().begin();
    EXPECT_EQ(readFile(albumFile(start)), "1.jpg\r\n\r\n\r\n1\r\ntext\r\n");
}

// Builds killed at each step of making their work files: after the work
// folder, inside its marker's heading, and as a temporary file was made.
TEST_F(Build, BuildsKilledAsTheyMadeTheirWorkFilesAreClearedToo) {
    const fs::path album = albumFolder(start);
    const fs::path sozai = mediaFolder(start);
    fs::create_directories(sozai / ".building-emptyfol");
    fs::create_directories(sozai / ".building-cutshort");
    writeFile(sozai / ".building-cutshort" / ".folvane-build", "Folvane al");
    fs::create_directories(sozai / ".building-planned1");
    writeFile(sozai / ".building-planned1" / ".folvane-build",
              "Folvane album build\n0 0 .data.pgb-planned1.tmp\n");
    writeFile(album / ".data.pgb-planned1.tmp", "");
    page(1, media("a.jpg", "picture"), "", "", "text");

    ASSERT_TRUE(build().ok);
    std::set<std::string> left;
    for (const fs::path& folder : {album, sozai})
        for (const auto& name : namesIn(folder))
            if (name.front() == '.') left.insert(name);
    EXPECT_TRUE(left.empty()) << *left.begin();
}

// A marker can come with an album from elsewhere and name anything: the next
// build removes only temporary files of the build's own names, and of those
// only what is still the file that build made.
TEST_F(Build, MarkerLeftBehindRemovesOnlyTheBuildsOwnTemporaryFiles) {
    const fs::path album = albumFolder(start);
    const fs::path sozai = mediaFolder(start);
    const fs::path workFolder = sozai / ".building-fromelse";
    fs::create_directories(workFolder);
    struct Case {
        std::string name; // as the marker names it, from the album folder
        std::string content;
        bool noted;   // with its device and inode, else only planned
        bool removed; // by the next build
    } cases[] = {
        {"ユーザー.txt", "", false, false},
        {"keep.jpg", "the user's picture", true, false},
        {"sozai/mine.gif", "the user's gif", true, false},
        {"../outside.txt", "beside the album", true, false},
        {".data.pgb-withdata.tmp", "a planned name the user's data now has", false, false},
        {".ｱﾙﾊﾞﾑ-plannedx.tmp", "", false, true},
        {".data.pgb-madefile.tmp", "half an album", true, true},
    };
    std::string marker = "Folvane album build\n";
    for (const auto& c : cases) {
        writeFile(album / c.name, c.content);
        struct stat st {};
        ASSERT_EQ(::stat((album / c.name).c_str(), &st), 0) << c.name;
        // A noted line carries the file's real device and inode, and a planned one carries "0 0".
        // Each is followed by the name relative to the album folder.
        marker += c.noted ? std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) : "0 0";
        marker += " " + c.name + "\n";
    }
    writeFile(workFolder / ".folvane-build", marker);
    page(1, media("a.jpg", "picture"), "", "", "text");

    ASSERT_TRUE(build().ok);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only names of the build's own pattern are removed: the empty planned one and the noted
        // one whose device and inode match. The planned name now holding data is kept, like every
        // name outside the pattern. The work folder goes either way.
        EXPECT_EQ(fs::exists(album / c.name), !c.removed);
        if (!c.removed) {
            EXPECT_EQ(readFile(album / c.name), c.content);
        }
    }
    EXPECT_FALSE(fs::exists(workFolder));
}

// A temporary file is noted in the marker before it exists, so a build killed
// the moment it made one still leaves it for the next build to clear.
TEST_F(Build, BuildKilledRightAfterMakingATemporaryFileLeavesNothingBehind) {
    page(1, media("a.jpg", "picture"), "", "", "text");
    // Each temporary prefix is tried in turn: the child is killed just after creating a file with
    // that prefix, and the next build must clear it.
    for (const std::string prefix : {".ｱﾙﾊﾞﾑ-", ".data.pgb-"}) {
        SCOPED_TRACE(prefix);
        auto outcome = inChild([&] {
            spy::killAfterCreating(prefix);
            build();
            return std::string("not killed");
        });
        ASSERT_FALSE(outcome);
        const auto made = namesIn(albumFolder(start));
        ASSERT_TRUE(std::any_of(made.begin(), made.end(),
                                [&](const std::string& n) { return n.starts_with(prefix); }));

        ASSERT_TRUE(build().ok);
        expectNoLeftovers(start);
    }
}

// A second editor building into the same folder meanwhile does not take the
// first one's work folder from under it.
TEST_F(Build, RunningBuildsWorkFolderIsNotClearedByAnother) {
    page(1, media("a.jpg", "picture"), "", "", "text");
    page(2, media("b.jpg", "second"), "", "");
    // Three pipes order the two builds. The child signals on started at its first progress step,
    // then blocks on resume. The parent builds in between and then releases it, and the child
    // reports its result back through the third pipe.
    int started[2], resume[2], result[2];
    ASSERT_EQ(::pipe(started), 0);
    ASSERT_EQ(::pipe(resume), 0);
    ASSERT_EQ(::pipe(result), 0);
    pid_t first = ::fork();
    if (first == 0) {
        bool waited = false;
        BuildResult r = build([&](const fs::path&) {
            // Only the first progress step pauses. Later steps pass straight through.
            if (waited) return;
            waited = true;
            char c = 0;
            (void)!::write(started[1], &c, 1);
            (void)!::read(resume[0], &c, 1);
        });
        const char ok = r.ok ? '1' : '0';
        (void)!::write(result[1], &ok, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(started[0], &c, 1), 1); // the first build is under way

    const BuildResult second = build();
    std::set<std::string> during;
    for (const auto& name : namesIn(mediaFolder(start)))
        if (name.front() == '.') during.insert(name);

    (void)!::write(resume[1], &c, 1);
    char firstOk = 0;
    EXPECT_EQ(::read(result[0], &firstOk, 1), 1);
    ::waitpid(first, nullptr, 0);
    for (int fd : {started[0], started[1], resume[0], resume[1], result[0], result[1]})
        ::close(fd);

    EXPECT_TRUE(second.ok) << second.message;
    // During the second build, the one dot-name in sozai is the paused first build's work folder,
    // which the second must not remove.
    EXPECT_EQ(during.size(), 1u); // the first build's, still there
    EXPECT_EQ(firstOk, '1') << "the first build lost its work folder";
    EXPECT_EQ(readFile(mediaFolder(start) / "2.jpg"), "second");
    expectNoLeftovers(start);
}
