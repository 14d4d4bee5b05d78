// Turning pictures: the EXIF orientations composed with quarter turns, checked
// against what each orientation does to the pixels of a small picture.
#include "core/PictureTurn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace core {
namespace {

// A 3 x 2 picture whose pixels are all different, so every mirror image and
// turn of it is told apart.
using Grid = std::vector<std::vector<int>>;
const Grid kPicture = {{1, 2, 3}, {4, 5, 6}};

Grid turnedClockwise(const Grid& g) {
    Grid out(g[0].size(), std::vector<int>(g.size()));
    for (std::size_t y = 0; y < g.size(); ++y)
        for (std::size_t x = 0; x < g[0].size(); ++x)
            out[x][g.size() - 1 - y] = g[y][x];
    return out;
}

Grid transposed(const Grid& g) {
    Grid out(g[0].size(), std::vector<int>(g.size()));
    for (std::size_t y = 0; y < g.size(); ++y)
        for (std::size_t x = 0; x < g[0].size(); ++x)
            out[x][y] = g[y][x];
    return out;
}

Grid mirrored(Grid g) {
    for (auto& row : g)
        std::reverse(row.begin(), row.end());
    return g;
}

Grid flipped(Grid g) {
    std::reverse(g.begin(), g.end());
    return g;
}

// What the EXIF standard says each orientation does to the stored picture to
// show it upright, written from its own words, not from the steps.
Grid shownUpright(const Grid& stored, int orientation) {
    switch (orientation) {
    case 2:
        return mirrored(stored);
    case 3:
        return flipped(mirrored(stored));
    case 4:
        return flipped(stored);
    case 5:
        return transposed(stored);
    case 6:
        return turnedClockwise(stored);
    case 7:
        return flipped(mirrored(transposed(stored)));
    case 8:
        return transposed(mirrored(stored));
    default:
        return stored;
    }
}

Grid turned(Grid g, int quarterTurns) {
    for (int i = 0; i < normalTurns(quarterTurns); ++i)
        g = turnedClockwise(g);
    return g;
}

TEST(PictureTurn, EachOrientationTurnedShowsThePictureTurned) {
    for (int orientation = 1; orientation <= 8; ++orientation)
        for (int quarters : {-1, 1, 2, 3, 4, -2}) {
            SCOPED_TRACE(testing::Message()
                         << "orientation " << orientation << ", turn " << quarters);
            const int result = turnedOrientation(orientation, quarters);
            ASSERT_GE(result, 1);
            ASSERT_LE(result, 8);
            EXPECT_EQ(shownUpright(kPicture, result),
                      turned(shownUpright(kPicture, orientation), quarters));
        }
}

TEST(PictureTurn, StepsComposeAsThePixelsDo) {
    for (int a = 1; a <= 8; ++a)
        for (int b = 1; b <= 8; ++b) {
            SCOPED_TRACE(testing::Message() << a << " then " << b);
            const int both =
                exifOrientation(composeOrientation(orientationSteps(a), orientationSteps(b)));
            EXPECT_EQ(shownUpright(kPicture, both), shownUpright(shownUpright(kPicture, a), b));
        }
    // A tag readers do not take is upright.
    EXPECT_EQ(orientationSteps(0), orientationSteps(1));
    EXPECT_EQ(orientationSteps(9), orientationSteps(1));
}

TEST(PictureTurn, FourTurnsGiveThePictureBack) {
    PictureTurns turns;
    addTurn(turns, "/p/a.jpg", 1);
    addTurn(turns, "/p/b.jpg", -1);
    EXPECT_EQ(turnOf(turns, "/p/a.jpg"), 1);
    EXPECT_EQ(turnOf(turns, "/p/b.jpg"), 3);
    EXPECT_EQ(turnOf(turns, "/p/c.jpg"), 0);
    for (int i = 0; i < 3; ++i)
        addTurn(turns, "/p/a.jpg", 1);
    addTurn(turns, "/p/b.jpg", 1);
    EXPECT_TRUE(turns.empty()) << "a picture turned back is no longer kept as turned";
    addTurn(turns, "", 1);
    EXPECT_TRUE(turns.empty()) << "no picture, no turn";
}

} // namespace
} // namespace core
