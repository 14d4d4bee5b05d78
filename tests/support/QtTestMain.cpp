// Runs GoogleTest inside a QApplication on the offscreen platform, so window
// tests need no display; test discovery runs this without the test environment.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

#include "widgets/Fonts.h"

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    QApplication app(argc, argv);
    widgets::registerFontSubstitutions();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
