/*
 * Tests OutputFile, which writes an export into a temporary beside the output, named after it and
 * marked by a ".lock" file, and on commit syncs it, renames it onto the output and syncs the
 * folder. Dropping an uncommitted OutputFile removes both its files. Creating one also removes
 * what killed runs left: a marked temporary whose head is empty or passes the check given to
 * create. In these tests, unmarked look-alikes, a directory, a link and a running export's files
 * stay. killedRun forks a child that creates and writes, then exits without destructors, so its
 * files stay as after a kill.
 */
#include "files/OutputFile.h"
#include "tests/albumbuild/SyscallSpy.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class OutputFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/output-file-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir))
            found.insert(entry.path().filename().string());
        return found;
    }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::optional<files::OutputFile> create(const std::string& name) const {
        std::string error;
        // looksMine is the check create applies to a leftover's head before removing it; a head
        // starting with "MINE" passes.
        auto file = files::OutputFile::create(dir / name, "album-video", looksMine, &error);
        EXPECT_TRUE(file) << error;
        return file;
    }
    // A run killed while it writes: what it wrote stays under its temporary
    // name. Returns that name.
    std::string killedRun(const std::string& name, const std::string& written) const {
        int pipe[2];
        EXPECT_EQ(::pipe(pipe), 0);
        const pid_t child = ::fork();
        // In the child: create, write, send the temporary's name to the parent, and exit with no
        // cleanup.
        if (child == 0) {
            auto file = create(name);
            std::ofstream(file->temporary()) << written;
            const std::string temporary = file->temporary().filename().string();
            (void)!::write(pipe[1], temporary.data(), temporary.size());
            ::_exit(0); // no destructor runs, as after a kill
        }
        ::close(pipe[1]);
        // One read takes the whole name, since the names in these tests are shorter than the
        // buffer; the parent closed its write end first.
        char buffer[256];
        const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
        ::close(pipe[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // An empty result means the child sent nothing, which the tests treat as a run that could
        // not start.
        return n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
    }
    static bool looksMine(std::string_view head) { return head.starts_with("MINE"); }

    fs::path dir;
};

TEST_F(OutputFileTest, TheOutputLandsWhenCommittedAndNothingStaysWhenNot) {
    {
        auto file = create("film.mp4");
        const std::string temporary = file->temporary().filename().string();
        // The temporary is named as a dot, the output's name, the tag passed to create and a
        // hyphen, then a varying part; its marker is that name plus ".lock".
        EXPECT_TRUE(temporary.starts_with(".film.mp4.album-video-")) << temporary;
        EXPECT_EQ(names(), (std::set<std::string>{temporary, temporary + ".lock"}));
        std::ofstream(file->temporary()) << "MINE whole";
    }
    // Leaving the scope without a commit removed both the temporary and its marker.
    EXPECT_TRUE(names().empty()) << "given up, it leaves nothing";
    auto file = create("film.mp4");
    std::ofstream(file->temporary()) << "MINE whole";
    std::string error;
    ASSERT_TRUE(file->commit(&error)) << error;
    file.reset();
    // After commit and reset only the output is left; the marker went too.
    EXPECT_EQ(names(), std::set<std::string>{"film.mp4"});
}

TEST_F(OutputFileTest, WhatKilledRunsLeftGoesAndNothingElse) {
    // The early run left an empty temporary, the later one a head that passes looksMine; both left
    // a marker.
    const std::string killedEarly = killedRun("old.mp4", "");             // killed as it began
    const std::string killedLater = killedRun("other.mp4", "MINE, half"); // killed half way
    ASSERT_FALSE(killedEarly.empty());
    ASSERT_TRUE(names().count(killedLater + ".lock")) << "a run marks its temporary file";
    // The user's files, named as the program's own temporary files are, even
    // empty or holding what looks like its output: no marker names them.
    write(".mine.mp4.album-video-a1b2c3", "");
    write(".yours.mp4.album-video-d4e5f6", "MINE, the user's");
    write(".marked.mp4.album-video-x1y2z3", "MINE, the user's too");
    write(".marked.mp4.album-video-x1y2z3.lock", "album-video output\n1 2\n");
    write(".notes.album-video-g7h8i9", "the user's own");
    write(".film.mp4.album-video-toolong", "");
    write("film.mp4.album-video-j1k2l3", "");
    fs::create_directory(dir / ".dir.album-video-m4n5o6");
    fs::create_symlink("/dev/null", dir / ".link.album-video-p7q8r9");
    // A live export keeps its files while it runs.
    auto running = create("running.mp4"); // another export, still writing
    const std::string runningName = running->temporary().filename().string();

    auto file = create("film.mp4");
    std::set<std::string> expected = {".mine.mp4.album-video-a1b2c3",
                                      ".yours.mp4.album-video-d4e5f6",
                                      ".marked.mp4.album-video-x1y2z3",
                                      ".marked.mp4.album-video-x1y2z3.lock",
                                      ".notes.album-video-g7h8i9",
                                      ".film.mp4.album-video-toolong",
                                      "film.mp4.album-video-j1k2l3",
                                      ".dir.album-video-m4n5o6",
                                      ".link.album-video-p7q8r9",
                                      runningName,
                                      runningName + ".lock",
                                      file->temporary().filename().string(),
                                      file->temporary().filename().string() + ".lock"};
    // Only the two killed runs' leftovers and markers are gone. Every name shaped like a temporary
    // but not marked by a run stays, whatever it holds, as does ".marked" beside a ".lock" the
    // test wrote itself.
    EXPECT_EQ(names(), expected);
}

// A user's file at a leftover's name is never removed: the leftover itself
// once it holds what the program never writes, or a file put in its place
// after its marker was read.
TEST_F(OutputFileTest, AUsersFileAtALeftoversNameIsNeverRemoved) {
    struct Case {
        const char* what;
        std::string written; // into the leftover by the killed run, or by the user after
        bool replaced;       // the user's file put in the leftover's place
    } cases[] = {
        {"holding what the program never writes", "the user's own words", false},
        {"put in its place after the marker was read", "MINE, half", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In the first case the killed run wrote a head looksMine rejects, so the leftover is
        // kept. In the second, afterOpening runs once create has opened the leftover and renames a
        // user's file onto its name; create must leave that file in place.
        const std::string leftover = killedRun("film.mp4", c.written);
        ASSERT_TRUE(names().count(leftover + ".lock"));
        if (c.replaced)
            spy::afterOpening(dir / leftover, [&] {
                write("user.mp4", "the user's");
                fs::rename(dir / "user.mp4", dir / leftover);
            });
        {
            auto file = create("other.mp4");
            // Clears the hook before the next case.
            spy::afterOpening({}, {});
        }
        EXPECT_TRUE(names().count(leftover));
        EXPECT_EQ(read(leftover), c.replaced ? "the user's" : c.written);
        fs::remove(dir / leftover);
        // The kept leftover's marker stays too and is removed here by hand, so the folder is empty
        // after each case.
        fs::remove(dir / (leftover + ".lock"));
        EXPECT_TRUE(names().empty());
    }
}

// The temporary name carries as much of the output's name as leaves room for
// its marker: any name the folder takes works, and leftovers of long names go
// as any do. A longer name is refused as too long.
TEST_F(OutputFileTest, AnyNameTheFolderTakesWorksAndALongerOneIsToldAsTooLong) {
    // 83 kanji of three bytes make 249 bytes, 253 with ".mp4". With 255, 240 and 233 single bytes,
    // all four names fit in 255 bytes, the limit for one name on common Linux file systems.
    std::string kanji;
    for (int i = 0; i < 83; ++i)
        kanji += "旅";
    for (const std::string& name :
         {kanji + ".mp4", std::string(255, 'a'), std::string(240, 'b'), std::string(233, 'c')}) {
        SCOPED_TRACE(name.size());
        const std::string leftover = killedRun(name, "MINE, half");
        ASSERT_FALSE(leftover.empty()) << "a run with that name could not start";
        // The temporary plus ".lock" (five bytes) must still fit in 255, so the temporary carries
        // only a cut of a long output name.
        EXPECT_LE(leftover.size() + 5, 255u);
        auto file = create(name);
        ASSERT_TRUE(file);
        const std::string temporary = file->temporary().filename().string();
        // The new run removed the killed run's leftover under the same output name, leaving only
        // its own two files.
        EXPECT_EQ(names(), (std::set<std::string>{temporary, temporary + ".lock"}))
            << "the leftover stays beside the new run's files";
        std::ofstream(file->temporary()) << "MINE whole";
        std::string error;
        ASSERT_TRUE(file->commit(&error)) << error;
        file.reset();
        EXPECT_EQ(names(), std::set<std::string>{name});
        EXPECT_EQ(read(name), "MINE whole");
        fs::remove(dir / name);
    }
    // Both names are 256 bytes: 256 letters, or 84 kanji (252 bytes) plus ".mp4". create refuses
    // each with the error text looked for, and makes nothing.
    for (const std::string& name : {std::string(256, 'a'), kanji + "旅.mp4"}) {
        std::string error;
        EXPECT_FALSE(files::OutputFile::create(dir / name, "album-video", looksMine, &error));
        EXPECT_NE(error.find("名前が長すぎます"), std::string::npos) << error;
        EXPECT_TRUE(names().empty());
    }
}

// Renamed in place, the output is the new file even when its folder cannot be
// synced: it is kept and the user told so, never reported as not written.
TEST_F(OutputFileTest, AnOutputWhoseFolderCannotBeSyncedIsWrittenAndToldSo) {
    write("film.mp4", "MINE, the last export");
    std::vector<std::string> warned;
    std::string error;
    // The last argument receives warnings; commit uses it below.
    auto file = files::OutputFile::create(dir / "film.mp4", "album-video", looksMine, &error,
                                          [&](const std::string& text) { warned.push_back(text); });
    ASSERT_TRUE(file) << error;
    std::ofstream(file->temporary()) << "MINE, new";
    // Only the folder's sync fails, after the rename has put the new file in place.
    spy::failSyncOf(dir.filename().string());
    const bool committed = file->commit(&error);
    spy::failSyncOf("");
    EXPECT_TRUE(committed) << error;
    file.reset();
    EXPECT_EQ(names(), std::set<std::string>{"film.mp4"});
    EXPECT_EQ(read("film.mp4"), "MINE, new");
    // One warning, naming film.mp4 and carrying the text checked below.
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_NE(warned[0].find("film.mp4 を書き出しましたが"), std::string::npos) << warned[0];
    EXPECT_NE(warned[0].find("同期できません"), std::string::npos) << warned[0];
}

TEST_F(OutputFileTest, AnOutputTheDiskRefusesLeavesTheOldOneUnderItsName) {
    write("film.mp4", "MINE, the last export");
    {
        auto file = create("film.mp4");
        std::ofstream(file->temporary()) << "MINE, cut short";
        // The disk found full only when the file is made to reach it.
        spy::failSyncOf(".film.mp4.album-video-");
        std::string error;
        EXPECT_FALSE(file->commit(&error));
        spy::failSyncOf("");
        EXPECT_FALSE(error.empty());
    }
    // The failed commit and the end of the scope left no temporary or marker, and film.mp4 still
    // holds the last export.
    EXPECT_EQ(names(), std::set<std::string>{"film.mp4"});
    std::ifstream in(dir / "film.mp4");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "MINE, the last export");
}

TEST_F(OutputFileTest, TheOutputIsSyncedBeforeItIsRenamedAndTheFolderAfter) {
    write("film.mp4", "MINE, old");
    auto file = create("film.mp4");
    std::ofstream(file->temporary()) << "MINE, new";
    const fs::path temporary = file->temporary();
    spy::recordSyncs(dir / "film.mp4");
    std::string error;
    ASSERT_TRUE(file->commit(&error)) << error;
    const std::vector<spy::Sync> syncs = spy::stopRecording();
    // The temporary is synced first, while the output still holds the old bytes. The folder
    // follows, after the rename gave the output the new bytes.
    ASSERT_EQ(syncs.size(), 2u);
    EXPECT_EQ(syncs[0].file, temporary);
    EXPECT_EQ(syncs[0].content, "MINE, new");
    EXPECT_EQ(syncs[0].albumFile, "MINE, old");
    EXPECT_TRUE(syncs[1].folder);
    EXPECT_EQ(syncs[1].albumFile, "MINE, new");
}

TEST_F(OutputFileTest, AnOutputWithoutNameOrFolderIsRefused) {
    // A folder that does not exist, and a path with no file name; each is refused with an error
    // text, and nothing is made.
    for (const fs::path& output : {dir / "missing" / "x.mp4", dir / ""}) {
        std::string error;
        EXPECT_FALSE(files::OutputFile::create(output, "album-video", looksMine, &error));
        EXPECT_FALSE(error.empty()) << output;
    }
    EXPECT_TRUE(names().empty());
}

} // namespace
