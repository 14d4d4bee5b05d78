// The album's own files, which no export may write over: found by the path
// the system would reach and by device and inode, whatever name leads there.
#include "core/AlbumFile.h"
#include "core/AlbumLayout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The temporary stream is closed at the end of the statement, so the file is complete before the
// next step links or copies it.
void write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Each test gets a fresh folder holding the album and an unrelated folder that reaches the album's
// files through every kind of link.
class AlbumOwnFile : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/album-own-file-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        root = name;
        // The viewer file written inside the folder carries the folder's own name.
        album = root / "ｱﾙﾊﾞﾑ";
        elsewhere = root / "elsewhere";
        fs::create_directories(album / "sozai");
        fs::create_directories(elsewhere);
        core::PageTable pages{};
        pages[1].image = "1.jpg";
        pages[1].music = "1.mid";
        pages[2].image = "2.jpg";
        // Page 2 carries page 1's tune, so its music field is the marker and names no file.
        pages[2].music = core::kContinuationMarker;
        pages[3].image = "3.jpg";
        std::string bytes;
        for (int p = 1; p <= 3; ++p)
            bytes += core::writePage(p, pages[p]).bytes;
        write(album / "data.pgb", bytes);
        write(album / "ｱﾙﾊﾞﾑ", "the viewer");
        write(album / "sozai" / "1.jpg", "picture 1");
        write(album / "sozai" / "1.mid", "MThd");
        // Page 2's picture is the user's own file, linked from sozai.
        write(elsewhere / "photo.jpg", "picture 2");
        // The file this link reaches is the album's even though it lies outside the album folder.
        fs::create_symlink(elsewhere / "photo.jpg", album / "sozai" / "2.jpg");
        // Page 3's, a link to a file that is gone.
        fs::create_symlink("../../elsewhere/gone.jpg", album / "sozai" / "3.jpg");
        // Other names of the album's files.
        fs::create_hard_link(album / "data.pgb", elsewhere / "hard.pgb");
        // Hard links share device and inode with the album's files, so they count as own files
        // under any name.
        fs::create_hard_link(album / "sozai" / "1.jpg", elsewhere / "hard.jpg");
        fs::create_symlink(album / "data.pgb", elsewhere / "soft.html");
        fs::create_symlink(album / "sozai", elsewhere / "into");
        fs::create_symlink(album, elsewhere / "album");
        // A copy has its own inode and no link to the album, so it is not an own file.
        fs::copy_file(album / "data.pgb", elsewhere / "copy.pgb");
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root, album, elsewhere;
};

// In the album folder only existing files are own, but any name in sozai is, even one not yet
// made. A sibling named "sozai.pdf" and the folder above are not.
TEST_F(AlbumOwnFile, EveryNameOfTheAlbumsFilesIsFoundAndNoOtherFile) {
    struct Case {
        const char* what;
        fs::path file;
        bool own;
    } cases[] = {
        {"data.pgb", album / "data.pgb", true},
        {"the viewer copy", album / "ｱﾙﾊﾞﾑ", true},
        {"a file in sozai", album / "sozai" / "1.mid", true},
        {"a new name in sozai", album / "sozai" / "new.pdf", true},
        {"sozai itself", album / "sozai", true},
        {"the album folder", album, true},
        {"the album folder with its separator", album.string() + "/", true},
        {"a file a page names, outside the album", elsewhere / "photo.jpg", true},
        {"a file a page names that is gone", elsewhere / "gone.jpg", true},
        {"a hard link to data.pgb", elsewhere / "hard.pgb", true},
        {"a hard link to a file in sozai", elsewhere / "hard.jpg", true},
        {"a symbolic link to data.pgb", elsewhere / "soft.html", true},
        {"through a link to sozai", elsewhere / "into" / "1.jpg", true},
        {"a new name through a link to sozai", elsewhere / "into" / "x.pdf", true},
        {"through a link to the album folder", elsewhere / "album" / "data.pgb", true},
        {"up and back by ..", album / "sozai" / ".." / "data.pgb", true},
        {"from elsewhere by ..", elsewhere / ".." / "ｱﾙﾊﾞﾑ" / "ｱﾙﾊﾞﾑ", true},
        {"a new file in the album folder", album / "アルバム.pdf", false},
        {"a new file through a link to the album folder", elsewhere / "album" / "アルバム.pdf",
         false},
        {"a name that starts as sozai does", album / "sozai.pdf", false},
        {"a copy of data.pgb", elsewhere / "copy.pgb", false},
        {"a new file elsewhere", elsewhere / "アルバム.html", false},
        {"the folder above the album", root, false},
    };
    // Every case is checked with the album folder as given and again with a trailing separator.
    for (const fs::path& dir : {album, fs::path(album.string() + "/")})
        for (const Case& c : cases)
            EXPECT_EQ(core::isAlbumOwnFile(dir, c.file), c.own) << c.what << ": " << c.file;
}

TEST_F(AlbumOwnFile, ARelativeNameIsTakenFromTheCurrentFolder) {
    const fs::path before = fs::current_path();
    // Relative names resolve against the current folder, sozai, so ".." is the album folder.
    fs::current_path(album / "sozai");
    const bool data = core::isAlbumOwnFile("..", "../data.pgb");
    // A bare new name lands in sozai and so counts as own; "../アルバム.mp4" lands beside data.pgb as
    // a new file and does not.
    const bool fresh = core::isAlbumOwnFile("..", "アルバム.mp4");
    const bool beside = core::isAlbumOwnFile("..", "../アルバム.mp4");
    // The old current folder is restored before the checks, so later tests start from where this
    // one began.
    fs::current_path(before);
    EXPECT_TRUE(data);
    EXPECT_TRUE(fresh) << "a new name in sozai";
    EXPECT_FALSE(beside);
}

TEST(AlbumOwnFileText, NamesTheFile) {
    // The message shows the path inside 「」 brackets.
    EXPECT_NE(core::albumOwnFileText("/a/data.pgb").find("「/a/data.pgb」"), std::string::npos);
}

} // namespace
