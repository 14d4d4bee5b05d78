/*
 * Sets up SDL's disk audio driver through environment variables for the life of the object and
 * puts each earlier value back afterwards. It also polls the output file's growth to wait for a
 * number of played frames or for a reading that passes a test.
 */
#include "tests/support/DiskAudio.h"

#include <cstdlib>
#include <system_error>
#include <thread>

namespace testsupport {

namespace fs = std::filesystem;

DiskAudio::DiskAudio(const fs::path& outputFile, const fs::path& inputFile, int delayMs)
    : output_(outputFile) {
    // Each variable's old value, or its absence, is saved before it is changed, so the destructor
    // can put back exactly what was there.
    const auto set = [this](const char* name, std::optional<std::string> value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    };
    set("SDL_AUDIODRIVER", "disk");
    set("SDL_DISKAUDIOFILE", outputFile.string());
    set("SDL_DISKAUDIOFILEIN", inputFile.empty() ? std::optional<std::string>("/dev/null")
                                                 : std::optional<std::string>(inputFile.string()));
    set("SDL_DISKAUDIODELAY",
        delayMs >= 0 ? std::optional<std::string>(std::to_string(delayMs)) : std::nullopt);
}

DiskAudio::~DiskAudio() {
    // Restored in reverse order, so a name set twice ends with the value saved first, the one from
    // before the object existed.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second)
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            ::unsetenv(it->first.c_str());
    }
}

std::size_t DiskAudio::framesWritten() const {
    std::error_code ec;
    const auto bytes = fs::file_size(output_, ec);
    // Four bytes a frame, matching the two channels read() uses at two bytes a sample: for
    // example, 17640 bytes gives 4410 frames. A file not yet made counts as zero.
    return ec ? 0 : static_cast<std::size_t>(bytes / 4);
}

bool DiskAudio::waitForFrames(std::size_t frames, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (framesWritten() < frames) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::optional<Pcm> DiskAudio::waitFor(const std::function<bool(const Pcm&)>& test,
                                      std::size_t firstFrame,
                                      std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto pcm = read(firstFrame);
        if (test(pcm)) return pcm;
        // The deadline is checked only after a reading, so a test that already holds succeeds even
        // with a zero timeout.
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace testsupport
