/*
 * Checks OutputFile, which has an export write into a hidden temporary file beside the target.
 * Commit turns that file into the target, and destroying the object without commit leaves nothing
 * behind. Creating one also removes temporaries left by killed runs, judged by name, file type and
 * the looksMine test of their first bytes, while a temporary still in use by another OutputFile is
 * kept. Each test works in a fresh mkdtemp folder that TearDown removes.
 */
#include "core/OutputFile.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class OutputFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a
        // string literal.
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
    std::optional<core::OutputFile> create(const std::string& name) const {
        std::string error;
        auto file = core::OutputFile::create(dir / name, "album-video", looksMine, &error);
        EXPECT_TRUE(file) << error;
        return file;
    }
    // Passed to create: a leftover temporary whose first bytes begin with "MINE" counts as the
    // exporter's own half-written output.
    static bool looksMine(std::string_view head) { return head.starts_with("MINE"); }

    fs::path dir;
};

TEST_F(OutputFileTest, TheOutputLandsWhenCommittedAndNothingStaysWhenNot) {
    {
        auto file = create("film.mp4");
        const std::string temporary = file->temporary().filename().string();
        EXPECT_TRUE(temporary.starts_with(".film.mp4.album-video-")) << temporary;
        EXPECT_EQ(names(), std::set<std::string>{temporary});
        std::ofstream(file->temporary()) << "MINE whole";
    }
    EXPECT_TRUE(names().empty()) << "given up, it leaves nothing";
    auto file = create("film.mp4");
    std::ofstream(file->temporary()) << "MINE whole";
    std::string error;
    ASSERT_TRUE(file->commit(&error)) << error;
    // Destroying the object after commit must leave only the target.
    file.reset();
    EXPECT_EQ(names(), std::set<std::string>{"film.mp4"});
}

// The two leftovers with a generated name, an empty or "MINE" content and a regular hidden file
// are removed. The others differ in name shape, content, visibility or file type, and must stay.
// The live export's temporary is empty and named like its own, yet must also stay.
TEST_F(OutputFileTest, WhatKilledRunsLeftGoesAndNothingElse) {
    write(".old.mp4.album-video-a1b2c3", "");             // killed as it began
    write(".other.mp4.album-video-d4e5f6", "MINE, half"); // killed half way
    write(".notes.album-video-g7h8i9", "the user's own"); // named alike, not ours
    write(".film.mp4.album-video-toolong", "");           // not a name we make
    write("film.mp4.album-video-j1k2l3", "");             // not hidden
    fs::create_directory(dir / ".dir.album-video-m4n5o6");
    fs::create_symlink("/dev/null", dir / ".link.album-video-p7q8r9");
    auto running = create("running.mp4"); // another export, still writing
    const std::string runningName = running->temporary().filename().string();

    auto file = create("film.mp4");
    std::set<std::string> expected = {
        ".notes.album-video-g7h8i9",          ".film.mp4.album-video-toolong",
        "film.mp4.album-video-j1k2l3",        ".dir.album-video-m4n5o6",
        ".link.album-video-p7q8r9",           runningName,
        file->temporary().filename().string()};
    EXPECT_EQ(names(), expected);
}

// A missing parent folder and a path with an empty file name both fail with an error text and
// create nothing in the folder.
TEST_F(OutputFileTest, AnOutputWithoutNameOrFolderIsRefused) {
    for (const fs::path& output : {dir / "missing" / "x.mp4", dir / ""}) {
        std::string error;
        EXPECT_FALSE(core::OutputFile::create(output, "album-video", looksMine, &error));
        EXPECT_FALSE(error.empty()) << output;
    }
    EXPECT_TRUE(names().empty());
}

} // namespace
