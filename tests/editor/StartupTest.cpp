// Start-up: the album folders under the start directory, failures ignored, the
// title of page 1.
#include "tests/editor/EditorFixture.h"

#include <fstream>

namespace folvane::test {
namespace {

namespace fs = std::filesystem;

// The album folder's name, given as UTF-8 through u8path so the path holds those characters and
// not a local-encoding reading of the bytes.
const fs::path kAlbum = fs::u8path("ｱﾙﾊﾞﾑ");

struct StartCase {
    const char* name;
    bool albumBefore;
    bool sozaiBefore;
};

using Startup = EditorTest;

// Three starting layouts are tried, each in its own folder under root(). In every case startup
// must leave exactly the album folder and its sozai folder, keep any file already in sozai, record
// the start directory, open on page 1, and send no message or media call.
TEST_F(Startup, CreatesTheAlbumFoldersWhereMissingAndTouchesNothingElse) {
    const StartCase cases[] = {
        {"empty folder", false, false},
        {"album folder without sozai", true, false},
        {"both folders, with a file kept in sozai", true, true},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = root() / c.name;
        fs::create_directory(dir);
        if (c.albumBefore) fs::create_directory(dir / kAlbum);
        if (c.sozaiBefore) {
            fs::create_directory(dir / kAlbum / "sozai");
            std::ofstream(dir / kAlbum / "sozai" / "1.bmp") << "kept";
        }
        InDirectory in(dir);
        open();
        EXPECT_TRUE(fs::is_directory(dir / kAlbum));
        EXPECT_TRUE(fs::is_directory(dir / kAlbum / "sozai"));
        // The start folder must hold exactly one entry, the album folder, so startup creates
        // nothing beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
        const auto sozaiEntries =
            std::distance(fs::directory_iterator(dir / kAlbum / "sozai"), fs::directory_iterator());
        EXPECT_EQ(sozaiEntries, c.sozaiBefore ? 1 : 0);
        EXPECT_EQ(state().startDir, dir.string());
        EXPECT_EQ(state().curPage, 1);
        EXPECT_EQ(label("Label4")->text(), QStringLiteral("1 ページ編集"));
        EXPECT_TRUE(messages.messages.empty());
        EXPECT_TRUE(calls().empty());
    }
}

// In both folders creating the album folder fails. The window must still open on page 1 with the
// start directory recorded, and show no message.
TEST_F(Startup, OpensNormallyWhereTheFoldersCannotBeMade) {
    // /proc takes no new folders, not even from root; a file in the way of the
    // album folder stops both folders.
    const fs::path blocked = root() / "blocked";
    fs::create_directory(blocked);
    std::ofstream(blocked / kAlbum) << "a file, not a folder";
    for (const fs::path& dir : {fs::path("/proc"), blocked}) {
        SCOPED_TRACE(dir.string());
        InDirectory in(dir);
        open();
        EXPECT_EQ(state().startDir, dir.string());
        EXPECT_FALSE(fs::is_directory(dir / kAlbum));
        EXPECT_EQ(label("Label4")->text(), QStringLiteral("1 ページ編集"));
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(messages.messages.empty());
    }
}

// Every one of the core::kRowCount rows equals a default PageRecord, and all four text boxes are
// empty.
TEST_F(Startup, EveryPageStartsEmpty) {
    for (int row = 0; row < core::kRowCount; ++row)
        EXPECT_EQ(state().table[row], core::PageRecord{}) << row;
    for (const char* name : {"Text1", "Text2", "Text3", "Text4"})
        EXPECT_TRUE(text(name).isEmpty()) << name;
}

} // namespace
} // namespace folvane::test
