/*
 * Tests checkBuild, which looks over a build request without writing anything and returns
 * Problems, each with a page number (0 for the whole album) and a message naming the file or
 * folder at fault. Most tests then run build() on the same request, to show the build refuses the
 * same album with the same message and leaves the album and its media folder untouched. Table
 * cases reset request.table and request.pageCount before each setUp, so one case's pages do not
 * carry into the next. Folder-permission cases run in a child process with privileges dropped,
 * because root would ignore the read-only modes.
 */
#include "tests/albumbuild/BuildFixture.h"

#include "core/AlbumFile.h"
#include "media/MediaFiles.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace albumbuild;

namespace {

using CheckBuild = BuildFixture;

// Joins the problems as one "page: message" line each, so a failed expectation shows every problem
// found.
std::string describe(const std::vector<Problem>& problems) {
    std::string all;
    for (const auto& p : problems)
        all += std::to_string(p.page) + ": " + p.message + "\n";
    return all;
}

} // namespace

// A case whose file is empty expects no problem at all. Any other case expects exactly one
// problem, on its page, whose message contains both the file and the wording.
TEST_F(CheckBuild, ReportsEachProblemWithItsPageAndFile) {
    struct Case {
        std::string name;
        std::function<void(CheckBuild&)> setUp;
        int page;
        std::string file;    // named in the message; empty when the case finds nothing
        std::string wording; // part of the message
    } cases[] = {
        {"a complete album", [](CheckBuild& t) { t.page(1, t.media("a.jpg", "a"), "", "", "x"); },
         0, "", ""},
        {"a missing picture",
         [](CheckBuild& t) { t.page(2, (t.sources / "gone.jpg").string(), "", ""); }, 2, "gone.jpg",
         "画像ファイル"},
        {"a missing tune",
         [](CheckBuild& t) { t.page(1, "", (t.sources / "gone.mid").string(), ""); }, 1, "gone.mid",
         "が見つかりません"},
        {"a missing sound",
         [](CheckBuild& t) { t.page(3, "", "", (t.sources / "gone.wav").string()); }, 3, "gone.wav",
         "WAV ファイル"},
        {"a picture that is a folder",
         [](CheckBuild& t) {
             // A folder with a picture's name exists, so the check has to find that it cannot be
             // read as a file rather than report it missing.
             fs::create_directory(t.sources / "folder.jpg");
             t.page(1, (t.sources / "folder.jpg").string(), "", "");
         },
         1, "folder.jpg", "を読み込めません"},
        {"a picture past the picture cap, copied or converted",
         [](CheckBuild& t) {
             const std::string photo = t.media("big.jpg", "\xFF\xD8\xFF");
             // The file starts with a JPEG's first bytes but is one byte past kMaxPictureBytes.
             // The size limit still applies, and the sparse file takes no disk space.
             fs::resize_file(photo, media::kMaxPictureBytes + 1); // sparse
             t.page(3, photo, "", "");
         },
         3, "big.jpg", "大きすぎます"},
        {"a continued tune is never looked for", [](CheckBuild& t) { t.page(2, "", "true", ""); },
         0, "", ""},
        {"the viewer program missing",
         [](CheckBuild& t) {
             // Without the viewer program the problem belongs to no page, so it is reported on
             // page 0 and names tool/album.
             fs::remove(viewerSource(t.start));
             t.page(1, "", "", "", "x");
         },
         0, (fs::path("tool") / "album").string(), "アルバム表示プログラム"},
        {"a text the code page cannot hold",
         [](CheckBuild& t) { t.page(4, "", "", "", "smile \xF0\x9F\x98\x80"); }, 4,
         "\xF0\x9F\x98\x80", "テキスト"},
        {"a stored name the code page cannot hold",
         [](CheckBuild& t) { t.page(1, t.media("x\xF0\x9F\x98\x80.bm", "b"), "", ""); }, 1,
         "\xF0\x9F\x98\x80.bm", "ファイル名"},
        {"a stored name that is not a plain file name",
         [](CheckBuild& t) {
             // The subfolder lets media write "ab/c". The expected stored name "2ab/c" is page 2
             // followed by the path's last four characters, and it holds a slash.
             fs::create_directories(t.sources / "ab");
             t.page(2, "", "", t.media("ab/c", "sound"));
         },
         2, "2ab/c", "ファイル名として使えません"},
        {"no page to build", [](CheckBuild& t) { t.request.pageCount = 0; }, 0, "0", "ページ数"},
        {"more pages than an album holds", [](CheckBuild& t) { t.request.pageCount = 101; }, 0,
         "101", "ページ数"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        request.table = {};
        request.pageCount = 0;
        // Written again on each pass, because the viewer-missing case deletes it.
        writeFile(viewerSource(start), "viewer");
        c.setUp(*this);

        std::vector<Problem> problems = checkBuild(request);

        if (c.file.empty()) {
            EXPECT_TRUE(problems.empty()) << describe(problems);
            continue;
        }
        // Exactly one problem, so a case that finds its fault and also some other fault still
        // fails.
        ASSERT_EQ(problems.size(), 1u) << describe(problems);
        EXPECT_EQ(problems[0].page, c.page);
        EXPECT_NE(problems[0].message.find(c.file), std::string::npos) << problems[0].message;
        EXPECT_NE(problems[0].message.find(c.wording), std::string::npos) << problems[0].message;
        EXPECT_FALSE(build().ok); // the build refuses the same album
    }
}

// Page 1 has a missing picture, page 2 a missing tune and a missing sound, and page 3 text the
// code page cannot hold. The viewer is gone too. The expected order 1, 2, 2, 3, 0 puts page
// problems in page order and the album-wide one last.
TEST_F(CheckBuild, ListsEveryProblemInPageOrder) {
    page(1, (sources / "a.jpg").string(), "", "");
    page(2, media("b.jpg", "b"), (sources / "b.mid").string(), (sources / "b.wav").string());
    page(3, "", "", "", "\xF0\x9F\x98\x80");
    fs::remove(viewerSource(start));

    std::vector<Problem> problems = checkBuild(request);

    std::vector<int> pages;
    for (const auto& p : problems)
        pages.push_back(p.page);
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 2, 3, 0})) << describe(problems);
}

TEST_F(CheckBuild, WritesNothing) {
    page(1, media("a.jpg", "a"), "", "", "x");
    page(2, (sources / "gone.jpg").string(), "", "");
    const auto before = namesIn(start);

    // With two pages, the missing picture on page 2 is reported. With pageCount 1 that page is
    // outside the album and nothing is found. Neither check makes any file or folder.
    EXPECT_FALSE(checkBuild(request).empty());
    request.pageCount = 1;
    EXPECT_TRUE(checkBuild(request).empty());

    EXPECT_EQ(namesIn(start), before);
    EXPECT_FALSE(fs::exists(albumFolder(start)));
}

// Each case makes one folder read-only (0555), runs the check in a child with privileges dropped,
// then gives back mode 0755 before asserting, so a failed assertion does not leave a folder the
// next case or teardown cannot write.
TEST_F(CheckBuild, ReportsAlbumFoldersItCannotWrite) {
    page(1, media("a.jpg", "a"), "", "", "x");
    fs::create_directories(mediaFolder(start));
    struct Case {
        std::string name;
        fs::path readOnly;
        std::string wording;
    } cases[] = {
        {"the album folder", albumFolder(start), "アルバムフォルダ"},
        {"the media folder", mediaFolder(start), "素材フォルダ"},
        {"the start folder with no album folder yet", start, "アルバムフォルダを作れません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases run in order, so for the start-folder case the album folder is removed first. The
        // check then has to report that it cannot create the folder.
        if (c.readOnly == start) fs::remove_all(albumFolder(start));
        ::chmod(c.readOnly.c_str(), 0555);
        auto outcome = inChild([&]() -> std::string {
            // "skip" goes back to the parent, which skips the test there.
            if (!dropPrivileges()) return "skip";
            std::vector<Problem> problems = checkBuild(request);
            std::string out;
            for (const auto& p : problems)
                out += std::to_string(p.page) + " " + p.message + "\n";
            return out;
        });
        ::chmod(c.readOnly.c_str(), 0755);
        // nullopt means the child did not end by itself, for instance because it crashed.
        ASSERT_TRUE(outcome);
        if (*outcome == "skip") GTEST_SKIP() << "cannot give up privileges";
        EXPECT_NE(outcome->find("0 "), std::string::npos) << *outcome;
        EXPECT_NE(outcome->find(c.wording), std::string::npos) << *outcome;
        EXPECT_NE(outcome->find(c.readOnly.string()), std::string::npos) << *outcome;
    }
}

// Media whose stored names meet: the later copy would replace the earlier one,
// and data.pgb would name one file for both.
TEST_F(CheckBuild, MediaThatWouldShareAStoredNameAreRefusedNamingPagesAndPaths) {
    // Each case sets up pages that end in the same stored name, or pages that should build.
    struct Case {
        std::string name;
        std::function<void(CheckBuild&)> setUp;
        int page;                       // 0 when the album builds
        std::vector<std::string> named; // in the message
    } cases[] = {
        {"a recording saved as .gif beside a .gif picture",
         [](CheckBuild& t) {
             // On page 1, photo.gif and voice.gif both end in ".gif", so both would be stored as
             // "1.gif". The message must name both paths, both fields and the shared name.
             t.page(1, t.media("photo.gif", "picture"), "", t.media("voice.gif", "RIFF"), "x");
         },
         1,
         {"photo.gif", "voice.gif", "「1.gif」", "画像ファイル", "WAV ファイル"}},
        {"a picture path typed into the tune box",
         [](CheckBuild& t) {
             t.page(1, "", "", "", "x");
             // Page 1 only keeps page 2 from being the first page. On page 2, a.jpg in the picture
             // field and b.jpg in the tune field both become "2.jpg".
             t.page(2, t.media("a.jpg", "a"), t.media("b.jpg", "b"), "");
         },
         2,
         {"a.jpg", "b.jpg", "「2.jpg」", "2 ページ"}},
        {"paths shorter than four characters on two pages",
         [](CheckBuild& t) {
             // With the sources folder as the current folder, these paths are shorter than four
             // characters and are used whole. "1bm" on page 1 gives "11bm", and "bm" on page 11
             // also gives "11bm". Pages 2 to 10 are empty filler.
             t.media("1bm", "one");
             t.media("bm", "eleven");
             t.page(1, "1bm", "", "");
             for (int p = 2; p <= 10; ++p)
                 t.page(p, "", "", "");
             t.page(11, "bm", "", "");
         },
         11,
         {"1bm", "bm", "「11bm」", "1 ページ", "11 ページ"}},
        {"one file in two fields of a page",
         [](CheckBuild& t) {
             const std::string both = t.media("same.gif", "gif");
             // The same source in two fields gives the same stored name for one file, so nothing
             // clashes.
             t.page(1, both, "", both);
         },
         0,
         {}},
        {"a copy in the album's own sozai under two spellings",
         [](CheckBuild& t) {
             fs::create_directories(mediaFolder(t.start));
             writeFile(mediaFolder(t.start) / "1.gif", "kept");
             // Both spellings point at one file already in sozai, so the shared name "1.gif" is
             // not a clash and the album builds.
             t.page(1, t.inSozai("1.gif"), "",
                    (mediaFolder(t.start) / ".." / "sozai" / "1.gif").string());
         },
         0,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(albumFolder(start));
        request.table = {};
        request.pageCount = 0;
        // Short paths are relative to the folder the program runs in.
        const fs::path before = fs::current_path();
        // The current folder is set back before any assertion, because a failed ASSERT returns
        // early and would otherwise leave later tests in the sources folder.
        fs::current_path(sources);
        c.setUp(*this);
        // Taken before the check and the build, to show a refused build adds or replaces nothing
        // in sozai.
        const auto namesBefore = namesIn(mediaFolder(start));

        std::vector<Problem> problems = checkBuild(request);
        BuildResult result = build();
        fs::current_path(before);

        if (c.page == 0) {
            EXPECT_TRUE(problems.empty()) << describe(problems);
            EXPECT_TRUE(result.ok) << result.message;
            continue;
        }
        ASSERT_EQ(problems.size(), 1u) << describe(problems);
        EXPECT_EQ(problems[0].page, c.page);
        for (const auto& part : c.named)
            EXPECT_NE(problems[0].message.find(part), std::string::npos) << problems[0].message;
        EXPECT_FALSE(result.ok);
        // The build refuses with the very message the check gives.
        EXPECT_EQ(result.message, problems[0].message);
        // Refused before anything is written.
        EXPECT_EQ(namesIn(mediaFolder(start)), namesBefore);
        EXPECT_FALSE(fs::exists(albumFile(start)));
    }
}

// Page 2 names sozai/1.jpg, which exists only once a build has copied page 1's picture. The check
// reports it as missing on page 2 and creates no album folder.
TEST_F(CheckBuild, PageTakingACopyNoBuildHasMadeYetIsRefused) {
    page(1, media("a.jpg", "a"), "", "", "x");
    page(2, inSozai("1.jpg"), "", "");

    std::vector<Problem> problems = checkBuild(request);

    ASSERT_EQ(problems.size(), 1u) << describe(problems);
    EXPECT_EQ(problems[0].page, 2);
    EXPECT_NE(problems[0].message.find(inSozai("1.jpg")), std::string::npos) << problems[0].message;
    EXPECT_FALSE(fs::exists(albumFolder(start)));
    // The build itself will not give page 2 the copy page 1 has just made.
    BuildResult result = build();
    // Even during the build, after page 1's copy has been made, page 2 may not take it. The
    // failure names that path and page 2, and no 2.jpg or data.pgb is written.
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failedFile, inSozai("1.jpg"));
    EXPECT_NE(result.message.find("2 ページ"), std::string::npos) << result.message;
    EXPECT_FALSE(fs::exists(mediaFolder(start) / "2.jpg"));
    EXPECT_FALSE(fs::exists(albumFile(start)));
}

// One hundred pages is accepted, the other side of the 101-page case above. The album file read
// back holds all of them, and page 100's text ends in "\r\n".
TEST_F(CheckBuild, AlbumOfExactly100PagesIsAccepted) {
    for (int p = 1; p <= core::kMaxEditorPage; ++p)
        page(p, "", "", "", "page " + std::to_string(p));

    EXPECT_TRUE(checkBuild(request).empty()) << describe(checkBuild(request));
    BuildResult result = build();

    ASSERT_TRUE(result.ok) << result.message;
    core::AlbumRead read = core::readAlbumFile(albumFile(start));
    EXPECT_TRUE(read.ok());
    EXPECT_EQ(read.pageCount, 100);
    EXPECT_EQ(read.pages[100].text, "page 100\r\n");
}
