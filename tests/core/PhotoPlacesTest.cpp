// Photos placed on the editor's pages, from tables: where each goes, what the
// pages they land on keep, and how many the pages can take.
#include "core/PhotoPlaces.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace core {
namespace {

TEST(PhotoPlaces, WhereThePicturesGo) {
    auto pages = [](std::initializer_list<PageRecord> rows, int shown) {
        EditorState state;
        int p = 0;
        for (const PageRecord& row : rows)
            state.table[++p] = row;
        state.curPage = static_cast<std::int16_t>(shown);
        return state;
    };
    const PageRecord textOnly{"", "x.mid", "s.wav", "words", "1"};
    const PageRecord full{"old.jpg", "", "", "kept", "1"};
    const struct {
        const char* name;
        EditorState state;
        int photos;
        int first;
        std::vector<std::string> images; // pages 1 on, what each shows
    } cases[] = {
        {"an empty first page", pages({}, 1), 3, 1, {"p1", "p2", "p3", ""}},
        {"a page with text and no picture",
         pages({full, textOnly, full}, 2),
         2,
         2,
         {"old.jpg", "p1", "p2", "old.jpg"}},
        {"a page with a picture", pages({full, full}, 1), 2, 2, {"old.jpg", "p1", "p2", "old.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorState state = c.state;
        std::vector<std::string> names;
        for (int i = 1; i <= c.photos; ++i)
            names.push_back("p" + std::to_string(i));
        EXPECT_EQ(placePhotos(state, names, false), c.first);
        for (std::size_t p = 1; p <= c.images.size(); ++p)
            EXPECT_EQ(state.table[p].image, c.images[p - 1]) << "page " << p;
    }
    // What the page with text held stays with it, the picture added.
    EditorState state = pages({full, textOnly}, 2);
    placePhotos(state, {"p1"}, false);
    EXPECT_EQ(state.table[2], (PageRecord{"p1", "x.mid", "s.wav", "words", "1"}));

    // Room: the page shown when its picture is empty, and the free pages.
    EditorState ninetyNine;
    for (int p = 1; p <= 99; ++p)
        ninetyNine.table[p] = full;
    ninetyNine.curPage = 99;
    EXPECT_EQ(photoRoom(ninetyNine), 1);
    EXPECT_EQ(placePhotos(ninetyNine, {"p1", "p2"}, false), 100);
    EXPECT_EQ(ninetyNine.table[100].image, "p1");
    EXPECT_EQ(photoRoom(ninetyNine), 0);

    // 99 pages, the last shown with no picture: it takes one, page 100 the other.
    EditorState lastWithout = pages({}, 99);
    for (int p = 1; p <= 98; ++p)
        lastWithout.table[p] = full;
    lastWithout.table[99] = textOnly;
    EXPECT_EQ(photoRoom(lastWithout), 2);
    EXPECT_EQ(placePhotos(lastWithout, {"p1", "p2"}, false), 99);
    EXPECT_EQ(lastWithout.table[99].image, "p1");
    EXPECT_EQ(lastWithout.table[100].image, "p2");
}

} // namespace
} // namespace core
