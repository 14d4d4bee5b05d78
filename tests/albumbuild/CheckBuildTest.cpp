#include "tests/albumbuild/BuildFixture.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace albumbuild;

namespace {

using CheckBuild = BuildFixture;

std::string describe(const std::vector<Problem>& problems) {
    std::string all;
    for (const auto& p : problems)
        all += std::to_string(p.page) + ": " + p.message + "\n";
    return all;
}

} // namespace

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
             fs::create_directory(t.sources / "folder.jpg");
             t.page(1, (t.sources / "folder.jpg").string(), "", "");
         },
         1, "folder.jpg", "を読み込めません"},
        {"a continued tune is never looked for", [](CheckBuild& t) { t.page(2, "", "true", ""); },
         0, "", ""},
        {"the viewer program missing",
         [](CheckBuild& t) {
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
        writeFile(viewerSource(start), "viewer");
        c.setUp(*this);

        std::vector<Problem> problems = checkBuild(request);

        if (c.file.empty()) {
            EXPECT_TRUE(problems.empty()) << describe(problems);
            continue;
        }
        ASSERT_EQ(problems.size(), 1u) << describe(problems);
        EXPECT_EQ(problems[0].page, c.page);
        EXPECT_NE(problems[0].message.find(c.file), std::string::npos) << problems[0].message;
        EXPECT_NE(problems[0].message.find(c.wording), std::string::npos) << problems[0].message;
        EXPECT_FALSE(build().ok); // the build refuses the same album
    }
}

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

    EXPECT_FALSE(checkBuild(request).empty());
    request.pageCount = 1;
    EXPECT_TRUE(checkBuild(request).empty());

    EXPECT_EQ(namesIn(start), before);
    EXPECT_FALSE(fs::exists(albumFolder(start)));
}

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
        if (c.readOnly == start) fs::remove_all(albumFolder(start));
        ::chmod(c.readOnly.c_str(), 0555);
        auto outcome = inChild([&]() -> std::string {
            if (!dropPrivileges()) return "skip";
            std::vector<Problem> problems = checkBuild(request);
            std::string out;
            for (const auto& p : problems)
                out += std::to_string(p.page) + " " + p.message + "\n";
            return out;
        });
        ::chmod(c.readOnly.c_str(), 0755);
        ASSERT_TRUE(outcome);
        if (*outcome == "skip") GTEST_SKIP() << "cannot give up privileges";
        EXPECT_NE(outcome->find("0 "), std::string::npos) << *outcome;
        EXPECT_NE(outcome->find(c.wording), std::string::npos) << *outcome;
        EXPECT_NE(outcome->find(c.readOnly.string()), std::string::npos) << *outcome;
    }
}
