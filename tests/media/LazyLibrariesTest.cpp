// The audio libraries are opened by name on first use; a missing library or a
// library without the functions the backend calls leaves no table, and says why.
#include "media/LazyLibraries.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LazyLibraries, SystemLibrariesGiveEveryFunction) {
    const media::LoadedAudioLibraries loaded = media::openAudioLibraries();
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_EQ(loaded.error, "");
    EXPECT_NE(loaded.table.SDL_InitSubSystem, nullptr);
    EXPECT_NE(loaded.table.Mix_PlayChannel, nullptr);
    EXPECT_NE(loaded.table.sf_open, nullptr);
    // Usable, not merely found.
    EXPECT_STREQ(loaded.table.sf_strerror(nullptr), "No Error.");

    ASSERT_NE(media::audioLibraries(), nullptr) << media::audioLibrariesError();
    EXPECT_EQ(media::audioLibraries(), media::audioLibraries());
}

TEST(LazyLibraries, MissingLibraryOrFunctionLeavesNoTable) {
    const media::AudioLibraryNames system;
    struct Case {
        const char* name;
        media::AudioLibraryNames names;
        std::string error;
    } const cases[] = {
        {"no SDL", {"libno-such-sdl.so.0", system.mixer, system.sndfile}, "libno-such-sdl.so.0"},
        {"no mixer",
         {system.sdl, "libno-such-mixer.so.0", system.sndfile},
         "libno-such-mixer.so.0"},
        {"no sndfile",
         {system.sdl, system.mixer, "libno-such-sndfile.so.1"},
         "libno-such-sndfile.so.1"},
        // Opens, but is not the mixer: the first mixer function is missing.
        {"wrong mixer", {system.sdl, system.sndfile, system.sndfile}, "missing function Mix_Init"},
    };
    for (const Case& c : cases) {
        const media::LoadedAudioLibraries loaded = media::openAudioLibraries(c.names);
        EXPECT_FALSE(loaded.ok) << c.name;
        EXPECT_NE(loaded.error.find(c.error), std::string::npos) << c.name << ": " << loaded.error;
    }
}

} // namespace
