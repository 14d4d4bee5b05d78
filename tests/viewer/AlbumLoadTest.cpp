// Where the album is read from, what the viewer does with a bad album file,
// and names from an album made elsewhere that must not leave "sozai".
#include "tests/viewer/ViewerFixture.h"

#include <QTest>
#include <gtest/gtest.h>

namespace viewer::test {
namespace {

using Calls = std::vector<std::string>;

std::string page(const std::string& image, const std::string& music, const std::string& text) {
    return albumBytes({{image, music, "", {text}}});
}

// A bad album file: a box naming the file and the problem, then the complete
// pages read so far (or an empty page 1), and the viewer goes on.
TEST(AlbumFileProblems, ReportsTheFileAndPresentsTheCompletePages) {
    struct Case {
        const char* name;
        std::function<void(const AlbumFolder&)> make;
        int pageCount;
        const char* problem; // a piece of the message
    };
    std::string tooMany;
    for (int p = 1; p <= 102; ++p)
        tooMany += page("", "", "page " + std::to_string(p));
    const Case cases[] = {
        {"missing", [](const AlbumFolder&) {}, 0, "見つかりません"},
        {"unreadable",
         [](const AlbumFolder& f) { std::filesystem::create_directory(f.dir() / "data.pgb"); }, 0,
         "読み込めません"},
        {"endsInsidePage",
         [](const AlbumFolder& f) {
             f.writeAlbumBytes(page("", "1.mid", "one") + page("", "", "two") + "3.png\r\n\r\n");
         },
         2, "途中で終わって"},
        {"endsInsideTheText",
         [](const AlbumFolder& f) { f.writeAlbumBytes("\r\n1.mid\r\n\r\n3\r\none\r\n"); }, 0,
         "途中で終わって"},
        {"tooManyPages", [&](const AlbumFolder& f) { f.writeAlbumBytes(tooMany); }, 101,
         "多すぎます"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlbumFolder folder;
        c.make(folder);
        ViewerRun run(folder.dir());
        ASSERT_EQ(run.messages.size(), 1u);
        EXPECT_TRUE(
            run.messages[0].contains(QString::fromStdString(folder.albumDir() + "data.pgb")))
            << run.messages[0].toStdString();
        EXPECT_TRUE(run.messages[0].contains(QString::fromUtf8(c.problem)))
            << run.messages[0].toStdString();
        EXPECT_EQ(run.album().state().pageCount, c.pageCount);
        EXPECT_EQ(run.album().state().curPage, 1);
        EXPECT_TRUE(run.open());

        // Page 1 is presented as it was read, and stepping goes on with the pages kept.
        const std::string tune = c.pageCount > 0 ? run.album().state().table[1].music : "";
        EXPECT_EQ(run.take(), (Calls{openTune(folder.sozai(), tune), kPlay}));
        for (int step = 1; step <= std::min(c.pageCount, 3); ++step)
            run.clickNext();
        EXPECT_EQ(run.album().state().curPage, c.pageCount > 3 ? 4 : 1);
        EXPECT_EQ(run.messages.size(), 1u) << "reported once, at the load";
    }
}

// A hand edit often leaves a blank line or two at the end.
TEST(AlbumFileProblems, EmptyLinesAfterTheLastPageAreNoProblem) {
    for (const std::string tail : {"\r\n", "\r\n\r\n", "\r\n\r\n\r\n"}) {
        SCOPED_TRACE(tail.size() / 2);
        AlbumFolder folder;
        folder.writeAlbumBytes(page("", "", "one") + page("", "", "two") + tail);
        ViewerRun run(folder.dir());
        EXPECT_EQ(run.messages.size(), 0u);
        EXPECT_EQ(run.album().state().pageCount, 2);
        run.clickNext();
        EXPECT_EQ(run.album().Text1->toPlainText(), QStringLiteral("two\n"));
        run.clickNext();
        EXPECT_EQ(run.album().state().curPage, 1);
    }
}

TEST(AlbumFileProblems, TooManyPagesKeepsTheFirst101) {
    std::string bytes;
    for (int p = 1; p <= 103; ++p)
        bytes += page("", "", "page " + std::to_string(p));
    AlbumFolder folder;
    folder.writeAlbumBytes(bytes);
    ViewerRun run(folder.dir());
    EXPECT_EQ(run.album().state().table[101].text, "page 101\r\n");
    for (int step = 1; step <= 100; ++step)
        run.clickNext();
    EXPECT_EQ(run.album().Text1->toPlainText(), QStringLiteral("page 101\n"));
    run.clickNext();
    EXPECT_EQ(run.album().state().curPage, 1);
}

TEST(AlbumFolderChoice, CurrentDirectoryWinsThenTheProgramFolder) {
    AlbumFolder here, beside, empty;
    here.writeAlbum({{"", "", "", {"here"}}});
    beside.writeAlbum({{"", "", "", {"beside"}}});
    struct Case {
        const char* name;
        const AlbumFolder& current;
        const AlbumFolder* program;
        const AlbumFolder& expected;
        QString text;
    };
    const Case cases[] = {
        {"currentDirectoryHasOne", here, &beside, here, QStringLiteral("here\n")},
        {"onlyBesideTheProgram", empty, &beside, beside, QStringLiteral("beside\n")},
        {"nowhere", empty, &empty, empty, QString()},
        {"noProgramFolderKnown", empty, nullptr, empty, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerRun run(c.current.dir(), c.program ? c.program->dir() : std::filesystem::path());
        EXPECT_EQ(run.album().state().albumDir, c.expected.albumDir());
        EXPECT_EQ(run.album().Text1->toPlainText(), c.text);
        EXPECT_EQ(run.messages.size(), c.text.isEmpty() ? 1u : 0u);
        EXPECT_EQ(run.take(), (Calls{openTune(c.expected.sozai(), ""), kPlay}));
    }
}

// A name that is not a plain file name inside "sozai" is a missing file: it
// never reaches a command, yet it still counts as a tune for the continuation.
TEST(UntrustedNames, NeverReachACommandButStillStopTheTuneBefore) {
    const std::string bad[] = {"../1.mid", "/etc/passwd", "a\\b.mid", "x\" Alias roku", "..", "."};
    for (const std::string& name : bad) {
        SCOPED_TRACE(name);
        AlbumFolder folder;
        folder.writeAlbum({{"", "1.mid", "1.wav", {"a"}}, {"", name, name, {"b"}}});
        ViewerRun run(folder.dir());
        run.take();

        run.clickNext();
        EXPECT_EQ(run.take(), (Calls{kSoundOff, kStop, kClose}));
        QTest::mouseClick(run.album().Command1, Qt::LeftButton);
        QTest::mouseClick(run.album().Command3, Qt::LeftButton);
        EXPECT_EQ(run.take(), Calls{});
        EXPECT_EQ(run.album().Text1->toPlainText(), QStringLiteral("b\n"));
    }
}

TEST(UntrustedNames, OnPageOneNothingIsOpened) {
    AlbumFolder folder;
    folder.writeAlbum({{"", "../1.mid", "", {"a"}}});
    ViewerRun run(folder.dir());
    EXPECT_EQ(run.take(), Calls{});
    run.clickNext();
    EXPECT_EQ(run.take(), (Calls{kStop, kClose, kSoundOff}));
}

} // namespace
} // namespace viewer::test
