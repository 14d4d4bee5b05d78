// The crash-safe replacement: the order of its calls, read from the syscall
// recorder, and what is left where any of them fails.
#include "files/NewFile.h"
#include "tests/albumbuild/SyscallSpy.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::namesIn;
using testsupport::readFile;
using testsupport::writeFile;

// Each test gets a new folder under /tmp, which TearDown removes with everything in it; dir is the
// only state the helpers share with the tests.
class NewFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/new-file-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        // canonical resolves any symbolic link on the way, so dir is the folder's real path; the
        // temporary's path and every name the tests expect are built from it.
        dir = fs::canonical(name);
    }
    void TearDown() override {
        spy::failSyncOf("");
        fs::remove_all(dir);
    }

    // Creates a temporary in dir under the pattern {".target-", ".tmp"} and writes bytes into it.
    // An empty error code from write means success. EXPECT is used rather than ASSERT because
    // gtest's fatal assertions only stand in functions returning void.
    files::NewFile make(std::string_view bytes) const {
        std::error_code ec;
        files::NewFile file = files::NewFile::create(dir, {".target-", ".tmp"}, ec);
        EXPECT_TRUE(file.valid()) << ec.message();
        EXPECT_FALSE(file.write(bytes));
        return file;
    }
    // The calls as short lines: what, the file's name, where it goes.
    static std::vector<std::string> lines(const std::vector<spy::Call>& calls,
                                          const fs::path& temp) {
        // Each call becomes its kind, the file's name, then the destination's name if there is
        // one. The temporary is shown as "new" because its random part differs on every run, so
        // renaming it onto dir/target reads "rename new target".
        std::vector<std::string> said;
        for (const spy::Call& c : calls) {
            auto name = [&](const fs::path& p) {
                return p == temp ? std::string("new") : p.filename().string();
            };
            said.push_back(c.what + " " + name(c.file) + (c.to.empty() ? "" : " " + name(c.to)));
        }
        return said;
    }

    fs::path dir;
};

TEST_F(NewFileTest, TheNewFileIsSyncedBeforeItReplacesTheOldAndTheFolderAfter) {
    const fs::path target = dir / "target";
    writeFile(target, "old");
    files::NewFile file = make("new whole");
    const fs::path temp = file.path();
    EXPECT_TRUE(files::isTempName(temp.filename().string(), {".target-", ".tmp"}));
    EXPECT_EQ(readFile(target), "old");

    // Given target, each recorded sync also carries what target held at that moment (albumFile),
    // which is how the test orders each sync against the rename.
    spy::recordSyncs(target);
    EXPECT_FALSE(file.replace(target));
    const std::vector<spy::Sync> syncs = spy::stopRecording();
    const std::string folderName = dir.filename().string();
    EXPECT_EQ(lines(spy::recordedCalls(), temp),
              (std::vector<std::string>{"fsync new", "rename new target", "fsync " + folderName}));
    // Exactly two syncs: the temporary's, then the folder's once the rename had put the new bytes
    // at target.
    ASSERT_EQ(syncs.size(), 2u);
    EXPECT_EQ(syncs[0].content, "new whole");
    EXPECT_EQ(syncs[0].albumFile, "old"); // synced while the old one is still in place
    EXPECT_TRUE(syncs[1].folder);
    EXPECT_EQ(syncs[1].albumFile, "new whole");
    // The rename leaves no temporary behind.
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"target"});
}

TEST_F(NewFileTest, ALinkNeverReplacesAFileThatAppearedAndIsSyncedBeforeItIsLinked) {
    const fs::path target = dir / "target";
    {
        files::NewFile file = make("restored");
        const fs::path temp = file.path();
        spy::recordSyncs(target);
        // Placing by link: the temporary is synced first, then linked to the target, its own name
        // unlinked, and the folder synced.
        EXPECT_FALSE(file.link(target));
        spy::stopRecording();
        EXPECT_EQ(lines(spy::recordedCalls(), temp),
                  (std::vector<std::string>{"fsync new", "link new target", "unlink new",
                                            "fsync " + dir.filename().string()}));
        EXPECT_EQ(readFile(target), "restored");
    }
    // A file that appears at the target after any check made before is kept.
    files::NewFile second = make("second");
    // target is written after second was made, standing for a file that turns up after any earlier
    // check; link answers file_exists rather than overwriting it.
    writeFile(target, "the user's own");
    EXPECT_EQ(second.link(target), std::errc::file_exists);
    EXPECT_EQ(readFile(target), "the user's own");
    // second is still alive here, yet its temporary is already gone: the failed link removed it.
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"target"});
}

TEST_F(NewFileTest, WhatTheDiskRefusesLeavesTheOldFileAndNoNewOne) {
    const fs::path target = dir / "target";
    struct Case {
        const char* name;
        bool link;
    } cases[] = {{"replaced", false}, {"linked", true}};
    // Both ways of placing meet an existing target holding "old". For the link the failing sync
    // comes first, so the error is no_space_on_device and not file_exists.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(target, "old");
        files::NewFile file = make("new");
        // Fails the sync of the temporary, whose name starts with this prefix, with no space left
        // on the device.
        spy::failSyncOf(".target-");
        spy::recordSyncs(target);
        const std::error_code ec = c.link ? file.link(target) : file.replace(target);
        spy::stopRecording();
        spy::failSyncOf("");
        EXPECT_EQ(ec, std::errc::no_space_on_device);
        // Neither a rename nor a link is tried once the sync has failed.
        for (const spy::Call& call : spy::recordedCalls())
            EXPECT_TRUE(call.what != "rename" && call.what != "link") << call.what;
        EXPECT_EQ(readFile(target), "old");
        EXPECT_EQ(namesIn(dir), std::set<std::string>{"target"});
    }
}

// Past the rename or link the target is the new file: a folder that cannot be
// synced then says so, and nothing is taken back.
TEST_F(NewFileTest, AFolderNotSyncedAfterThePlacingLeavesTheNewFileInPlaceAndSaysSo) {
    const fs::path target = dir / "target";
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "linked" : "replaced");
        // The link case needs no file at target, and the replace case needs an old one to replace.
        fs::remove(target);
        if (!link) writeFile(target, "old");
        files::NewFile file = make("new");
        // Only the folder's sync fails, after the new file has already taken the name.
        spy::failSyncOf(dir.filename().string());
        const std::error_code ec = link ? file.link(target) : file.replace(target);
        spy::failSyncOf("");
        // The error compares equal to no space left and is also marked as in place, so a caller
        // can tell it from a failure that kept the old file.
        EXPECT_TRUE(files::inPlaceButFolderNotSynced(ec)) << ec.message();
        EXPECT_EQ(ec, std::errc::no_space_on_device);
        EXPECT_EQ(readFile(target), "new");
        EXPECT_EQ(namesIn(dir), std::set<std::string>{"target"});
    }
    // A file not synced never took the name.
    writeFile(target, "old");
    files::NewFile file = make("new");
    spy::failSyncOf(".target-");
    const std::error_code ec = file.replace(target);
    spy::failSyncOf("");
    EXPECT_TRUE(ec);
    // A failure before the rename is not marked as in place.
    EXPECT_FALSE(files::inPlaceButFolderNotSynced(ec));
    EXPECT_EQ(readFile(target), "old");
}

TEST_F(NewFileTest, ANewFileIsNeverMadeThroughALinkOrOverAFile) {
    // Owned names: a link there goes, never what it points at.
    const fs::path elsewhere = dir / "elsewhere";
    writeFile(elsewhere, "not ours");
    // A symbolic link sits at the owned name, pointing at a file not made by the test.
    fs::create_symlink(elsewhere, dir / ".draft.tmp");
    std::error_code ec;
    {
        files::NewFile owned = files::NewFile::createOwned(dir / ".draft.tmp", ec);
        ASSERT_TRUE(owned.valid()) << ec.message();
        EXPECT_FALSE(owned.write("draft"));
        // elsewhere keeps its bytes while draft gets them, so the owned name was not written
        // through the link.
        EXPECT_FALSE(owned.replace(dir / "draft"));
    }
    EXPECT_EQ(readFile(elsewhere), "not ours");
    EXPECT_EQ(readFile(dir / "draft"), "draft");
    // Fresh names: a name already taken, by a file or a link, is never opened.
    writeFile(dir / ".x-", "taken");
    fs::create_symlink(elsewhere, dir / ".y-");
    for (const char* prefix : {".x-", ".y-"}) {
        // With this pattern, create meets a name already taken, by a file for ".x-" and by a link
        // for ".y-", and fails with file_exists instead of opening it.
        files::NewFile file = files::NewFile::create(dir, {prefix, "", 0}, ec);
        EXPECT_FALSE(file.valid()) << prefix;
        EXPECT_EQ(ec, std::errc::file_exists) << prefix;
    }
    EXPECT_EQ(readFile(elsewhere), "not ours");
    EXPECT_EQ(readFile(dir / ".x-"), "taken");
}

// cutName shortens a UTF-8 name to at most the given bytes without splitting a character. Each
// kanji here is three bytes, so "旅行" (6 bytes) cut to 5, 4 or 3 keeps "旅", and cut to 2 keeps
// nothing; "é" is two bytes, so "aé" cut to 2 keeps "a".
TEST(CutName, NeverCutsInsideACharacter) {
    struct Case {
        std::string name;
        std::size_t bytes;
        std::string cut;
    } cases[] = {
        {"abc", 5, "abc"}, {"abc", 2, "ab"},  {"旅行", 6, "旅行"},
        {"旅行", 5, "旅"}, {"旅行", 4, "旅"}, {"旅行", 3, "旅"},
        {"旅行", 2, ""},   {"a旅", 0, ""},    {"aé", 2, "a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(files::cutName(c.name, c.bytes), c.cut) << c.name << " " << c.bytes;
}

TEST_F(NewFileTest, TempNamesAreTheirPatternExactly) {
    // A name matches only as the prefix, exactly eight letters or digits, and the suffix. Seven or
    // nine characters fail, as do a hyphen among them, a missing leading dot, and a byte after the
    // suffix.
    const files::TempName pattern{".data.pgb-", ".tmp"};
    struct Case {
        const char* name;
        bool matches;
    } cases[] = {
        {".data.pgb-abcdEF12.tmp", true},   {".data.pgb-abcdEF1.tmp", false},
        {".data.pgb-abcdEF123.tmp", false}, {".data.pgb-abcd-F12.tmp", false},
        {"data.pgb-abcdEF12.tmp", false},   {".data.pgb-abcdEF12.tmpx", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(files::isTempName(c.name, pattern), c.matches) << c.name;
}

} // namespace
