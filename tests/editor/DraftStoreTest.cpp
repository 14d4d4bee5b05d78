// The draft on disk: the order of its durable write, the lock against a second
// editor, and the kept-aside copies.
#include "editor/DraftStore.h"
#include "tests/albumbuild/SyscallSpy.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace folvane::test {
namespace {

namespace fs = std::filesystem;
using testsupport::namesIn;
using testsupport::readFile;
using testsupport::writeFile;

// A store with what it tells of its writing working or not, in order, and a
// write that waits until it is on disk.
struct TellingStore {
    TellingStore(const fs::path& folder, const std::string& startDir) : store(folder, startDir) {
        store.setWorkingChanged([this](const std::error_code& error) { told.push_back(error); });
    }
    void write(const std::string& bytes) {
        store.save(bytes);
        store.flush();
    }
    std::vector<std::error_code> told;
    DraftStore store;
};

class DraftOnDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("folvane-draft-test-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(DraftOnDisk, TheNewFileIsSyncedBeforeItReplacesTheOldAndTheFolderAfter) {
    DraftStore store(folder, "/home/u/album");
    ASSERT_TRUE(store.usable());
    writeFile(store.file(), "old draft");
    spy::recordSyncs(store.file());
    store.save("new draft");
    store.flush();
    const std::vector<spy::Sync> syncs = spy::stopRecording();
    ASSERT_EQ(syncs.size(), 2u);
    EXPECT_FALSE(syncs[0].folder);
    EXPECT_EQ(syncs[0].content, "new draft");
    EXPECT_EQ(syncs[0].albumFile, "old draft"); // not yet in place
    EXPECT_TRUE(syncs[1].folder);
    EXPECT_EQ(syncs[1].file, folder);
    EXPECT_EQ(syncs[1].albumFile, "new draft");
    EXPECT_EQ(namesIn(folder).size(), 2u); // the draft and its lock: no temporary left
}

TEST_F(DraftOnDisk, AWriteKilledHalfwayLeavesTheLastWholeDraft) {
    DraftStore store(folder, "/home/u/album");
    store.save("the last whole draft");
    store.flush();
    const pid_t child = ::fork();
    if (child == 0) {
        spy::killInsideWriteTo(".tmp");
        writeFileAtomically(store.file(), std::string(1000, 'x'));
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(readFile(store.file()), "the last whole draft");
}

// A restored recording goes to its file only where no file is, however late
// one appeared there, and reaches the disk before it takes the name.
TEST_F(DraftOnDisk, ARestoredRecordingIsSyncedThenLinkedAndNeverReplacesAFile) {
    fs::create_directories(folder);
    const fs::path spool = folder / "spool.wav";
    const fs::path target = folder / "録音.wav";
    writeFile(spool, "what was heard");

    spy::recordSyncs(target);
    EXPECT_FALSE(copyWithoutOverwriting(spool, target));
    const std::vector<spy::Sync> syncs = spy::stopRecording();
    EXPECT_EQ(readFile(target), "what was heard");
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"spool.wav", "録音.wav"}));
    const std::vector<spy::Call> calls = spy::recordedCalls();
    const auto linked = std::find_if(calls.begin(), calls.end(), [&](const spy::Call& c) {
        return c.what == "link" && c.to == target;
    });
    ASSERT_NE(linked, calls.end()) << "the copy is not linked under its name";
    EXPECT_TRUE(std::any_of(calls.begin(), linked, [&](const spy::Call& c) {
        return c.what == "fsync" && c.file.filename() == linked->file.filename();
    })) << "the copy is linked before it is synced";
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(),
                             [](const spy::Call& c) { return c.what == "rename"; }));
    ASSERT_FALSE(syncs.empty());
    EXPECT_EQ(syncs.front().content, "what was heard");
    EXPECT_EQ(syncs.front().albumFile, ""); // not yet under its name

    // A file that appeared at the target since the caller looked is kept.
    writeFile(target, "the user's own");
    EXPECT_EQ(copyWithoutOverwriting(spool, target), std::errc::file_exists);
    EXPECT_EQ(readFile(target), "the user's own");
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"spool.wav", "録音.wav"}));
}

TEST_F(DraftOnDisk, ASecondEditorInTheSameFolderWritesNothing) {
    DraftStore first(folder, "/home/u/album");
    DraftStore second(folder, "/home/u/album");
    DraftStore elsewhere(folder, "/home/u/other");
    EXPECT_TRUE(first.usable());
    EXPECT_FALSE(second.usable());
    EXPECT_TRUE(second.lockedByOther());
    EXPECT_TRUE(elsewhere.usable());
    first.save("first");
    second.save("second");
    first.flush();
    second.flush();
    EXPECT_EQ(readFile(first.file()), "first");
}

TEST_F(DraftOnDisk, ThreeDraftsAreKeptAsideAndTheOldestGoes) {
    DraftStore store(folder, "/home/u/album");
    std::vector<fs::path> kept;
    for (int i = 1; i <= 4; ++i) {
        store.save("draft " + std::to_string(i));
        store.flush();
        kept.push_back(store.keepAside(i == 2 ? "broken" : "kept"));
        ASSERT_FALSE(kept.back().empty());
        EXPECT_FALSE(fs::exists(store.file()));
    }
    EXPECT_FALSE(fs::exists(kept[0]));
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(readFile(kept[i]), "draft " + std::to_string(i + 1));
}

TEST_F(DraftOnDisk, OnlyThisFoldersKeptDraftsCountAndGo) {
    // Another folder's copies, older than any of this folder's, and its draft.
    DraftStore other(folder, "/home/u/other");
    std::vector<fs::path> othersKept;
    for (int i = 1; i <= 3; ++i) {
        other.save("other " + std::to_string(i));
        other.flush();
        othersKept.push_back(other.keepAside("kept"));
    }
    other.save("other's draft");
    other.flush();

    DraftStore store(folder, "/home/u/album");
    std::vector<fs::path> kept;
    for (int i = 1; i <= 4; ++i) {
        store.save("draft " + std::to_string(i));
        store.flush();
        kept.push_back(store.keepAside("kept"));
        // Up to three of this folder's: none goes, whatever else is there.
        for (int k = 0; k < i && i <= 3; ++k)
            EXPECT_TRUE(fs::exists(kept[static_cast<std::size_t>(k)])) << i;
    }
    EXPECT_FALSE(fs::exists(kept[0]));
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(fs::exists(kept[static_cast<std::size_t>(i)]));
    for (const fs::path& copy : othersKept)
        EXPECT_TRUE(fs::exists(copy)) << copy;
    EXPECT_EQ(readFile(other.file()), "other's draft");
}

TEST_F(DraftOnDisk, AWriteThatFailsIsToldOnceAndAgainWhenOneWorks) {
    TellingStore telling(folder, "/home/u/album");
    DraftStore& store = telling.store;
    const std::vector<std::error_code>& told = telling.told;
    auto write = [&](const std::string& bytes) { telling.write(bytes); };
    write("works");
    EXPECT_TRUE(told.empty());
    // A folder in the draft's place: nothing can be renamed over it, not even by root.
    fs::remove(store.file());
    fs::create_directories(store.file() / "in the way");
    for (const char* keystroke : {"a", "ab", "abc"})
        write(keystroke);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0]);
    fs::remove_all(store.file());
    write("abcd");
    write("abcde");
    ASSERT_EQ(told.size(), 2u);
    EXPECT_FALSE(told[1]);
    EXPECT_EQ(readFile(store.file()), "abcde");
}

// The folder's sync after the rename or removal is part of the draft's write:
// its failure is a draft failure like any, told once, and a write that works
// again is told too.
TEST_F(DraftOnDisk, AFolderThatCannotBeSyncedIsADraftFailureToldOnce) {
    TellingStore telling(folder, "/home/u/album");
    DraftStore& store = telling.store;
    const std::vector<std::error_code>& told = telling.told;
    auto write = [&](const std::string& bytes) { telling.write(bytes); };
    write("works");
    spy::failSyncOf(folder.filename().string());
    write("a");
    write(""); // removed
    write("ab");
    EXPECT_FALSE(store.keepAside("kept").empty());
    store.remove();
    spy::failSyncOf("");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], std::errc::no_space_on_device);
    write("abc");
    ASSERT_EQ(told.size(), 2u);
    EXPECT_FALSE(told[1]);
    EXPECT_EQ(readFile(store.file()), "abc");

    // Each of the store's renames and removals alone is told as well.
    TellingStore other(folder, "/home/u/other");
    other.write("draft");
    spy::failSyncOf(folder.filename().string());
    EXPECT_FALSE(other.store.keepAside("kept").empty());
    spy::failSyncOf("");
    ASSERT_EQ(other.told.size(), 1u);
    EXPECT_TRUE(other.told[0]);
}

TEST_F(DraftOnDisk, NothingToSaveRemovesTheDraft) {
    DraftStore store(folder, "/home/u/album");
    store.save("something");
    store.flush();
    store.save("");
    store.flush();
    EXPECT_FALSE(fs::exists(store.file()));
    EXPECT_FALSE(store.find().has_value());
}

} // namespace
} // namespace folvane::test
