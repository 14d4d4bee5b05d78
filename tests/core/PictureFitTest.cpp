/*
 * Checks fitPicture, which scales a picture until one side meets the frame, keeps its proportions,
 * and centres it along the other side. The viewer frame is fitted in double precision and the
 * editor frame in float. Pixel sizes are multiplied by 15 before the call. For 640 x 480 in a 3495
 * x 3015 frame, the picture is wider in proportion, so the width is 3495, the height is 3495 x
 * 0.75 = 2621.25, and the top is (3015 - 2621.25) / 2 = 196.875.
 */
#include "core/PictureFit.h"

#include <gtest/gtest.h>

using core::fitPicture;

// Frame size, picture size in pixels, then the expected width, height, left and top of the fitted
// picture.
struct FitCase {
    int frameW, frameH, pixelsW, pixelsH;
    double w, h, x, y;
};

TEST(FitPicture, ViewerFrameFitsByWholeNumberFrameInDoublePrecision) {
    const FitCase cases[] = {
        {3495, 3015, 640, 480, 3495, 2621.25, 0, 196.875},
        {3495, 3015, 480, 640, 2261.25, 3015, 616.875, 0},
        {3495, 3015, 233, 201, 3495, 3015, 0, 0}, // equal proportions fill the frame
        {3495, 3015, 100, 50, 3495, 1747.5, 0, 633.75},
        {3495, 3015, 1, 1, 3015, 3015, 240, 0},
        {3495, 3015, 110, 100, 3316.5, 3015, 89.25, 0}, // slightly landscape fills the height
        {3495, 3015, 2000, 100, 3495, 174.75, 0, 1420.125},
    };
    for (const auto& c : cases) {
        // A 1 x 1 picture is taller in proportion than 3495 / 3015, so the height fills the frame:
        // the width is 3015 and the left is (3495 - 3015) / 2 = 240.
        auto fit =
            fitPicture<double>(c.frameW, c.frameH, float(c.pixelsW * 15), float(c.pixelsH * 15));
        EXPECT_NEAR(fit.width, c.w, 1e-3) << c.pixelsW << "x" << c.pixelsH;
        EXPECT_NEAR(fit.height, c.h, 1e-3) << c.pixelsW << "x" << c.pixelsH;
        EXPECT_NEAR(fit.left, c.x, 1e-3) << c.pixelsW << "x" << c.pixelsH;
        EXPECT_NEAR(fit.top, c.y, 1e-3) << c.pixelsW << "x" << c.pixelsH;
    }
}

TEST(FitPicture, EditorFrameFitsInSinglePrecisionWithTheFilledSideAtZero) {
    const FitCase cases[] = {
        {3495, 2655, 640, 480, 3495, 2621.25, 0, 16.875},
        {3495, 2655, 480, 640, 1991.25, 2655, 751.875, 0},
        {3495, 2655, 233, 177, 3495, 2655, 0, 0},
    };
    // In the 3495 x 2655 editor frame, 640 x 480 keeps width 3495 and height 2621.25, which leaves
    // a top of (2655 - 2621.25) / 2 = 16.875.
    for (const auto& c : cases) {
        auto fit = fitPicture<float>(float(c.frameW), float(c.frameH), float(c.pixelsW * 15),
                                     float(c.pixelsH * 15));
        static_assert(std::is_same_v<decltype(fit.width), float>);
        EXPECT_NEAR(fit.width, c.w, 1e-2);
        EXPECT_NEAR(fit.height, c.h, 1e-2);
        EXPECT_NEAR(fit.left, c.x, 1e-2);
        EXPECT_NEAR(fit.top, c.y, 1e-2);
        // The side that fills the frame must have an offset of exactly zero, not just a value near
        // it.
        EXPECT_TRUE(fit.left == 0.0f || fit.top == 0.0f);
    }
}

TEST(FitPicture, EmptyPictureOrFlatFrameGivesAnEmptyFitInsteadOfDividingByZero) {
    struct Case {
        float frameW, frameH, pictureW, pictureH;
    } cases[] = {
        {3495, 2655, 0, 0},  {3495, 2655, 0, 100}, {3495, 2655, 100, 0},
        {3495, 0, 640, 480}, {1, 0, 480, 640},     {3495, -0.f, 15, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frameW << "x" << c.frameH << " frame, " << c.pictureW
                                        << "x" << c.pictureH << " picture");
        // A zero or negative-zero side on either the frame or the picture must give all four
        // values as zero, in float and in double alike.
        auto editor = fitPicture<float>(c.frameW, c.frameH, c.pictureW, c.pictureH);
        EXPECT_EQ(editor.width, 0.f);
        EXPECT_EQ(editor.height, 0.f);
        EXPECT_EQ(editor.left, 0.f);
        EXPECT_EQ(editor.top, 0.f);
        auto viewer = fitPicture<double>(c.frameW, c.frameH, c.pictureW, c.pictureH);
        EXPECT_EQ(viewer.width, 0.0);
        EXPECT_EQ(viewer.height, 0.0);
        EXPECT_EQ(viewer.left, 0.0);
        EXPECT_EQ(viewer.top, 0.0);
    }
}

TEST(FitPicture, PictureOfHeightZeroGivesTheEmptyFitInEitherPrecision) {
    for (float width : {1.f, 15.f, 9600.f}) {
        auto viewer = fitPicture<double>(3495, 3015, width, 0.f);
        EXPECT_EQ(viewer.width, 0.0) << width;
        EXPECT_EQ(viewer.height, 0.0) << width;
        EXPECT_EQ(viewer.left, 0.0) << width;
        EXPECT_EQ(viewer.top, 0.0) << width;
        auto editor = fitPicture<float>(3495.f, 2655.f, width, -0.f);
        EXPECT_EQ(editor.width, 0.f) << width;
        EXPECT_EQ(editor.top, 0.f) << width;
    }
}

TEST(FitPicture, ResultAlwaysLiesInsideTheFrame) {
    for (int pw : {1, 7, 233, 640, 4000, 9999})
        for (int ph : {1, 3, 201, 480, 3000, 9999}) {
            // The 36 sizes, from 1 x 9999 to 9999 x 1, must each stay inside the frame and must
            // each meet it on at least one side.
            auto fit = fitPicture<double>(3495, 3015, float(pw * 15), float(ph * 15));
            EXPECT_LE(fit.width, 3495 + 1e-6);
            EXPECT_LE(fit.height, 3015 + 1e-6);
            EXPECT_GE(fit.left, -1e-6);
            EXPECT_GE(fit.top, -1e-6);
            EXPECT_TRUE(std::abs(fit.width - 3495) < 1e-3 || std::abs(fit.height - 3015) < 1e-3);
        }
}
