#pragma once
// SDL's file-backed audio driver set up around a test, so the real backend
// plays into a file and records from one on a machine with no sound card.
#include "tests/support/ToneMeasure.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// SDL's file-backed audio driver for the life of this object: output written
// to outputFile, capture read from inputFile (silence when empty), with delay
// milliseconds between buffers (1 to 5 runs faster than real time; a negative
// delay keeps the driver's real-time pace). Set before the media backend
// opens audio; the previous environment comes back on destruction.
class DiskAudio {
  public:
    DiskAudio(const std::filesystem::path& outputFile, const std::filesystem::path& inputFile = {},
              int delayMs = 2);
    ~DiskAudio();
    DiskAudio(const DiskAudio&) = delete;
    DiskAudio& operator=(const DiskAudio&) = delete;

    const std::filesystem::path& output() const { return output_; }
    // The output from frame firstFrame on.
    Pcm read(std::size_t firstFrame = 0) const {
        return readDiskOutput(output_, 44100, 2, firstFrame);
    }
    std::size_t framesWritten() const; // from the file's size, cheaply
    // Waits until the output holds at least frames frames; false on timeout.
    bool waitForFrames(std::size_t frames,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    // Reads the output from firstFrame on until test(pcm) holds; that reading,
    // or nullopt on timeout.
    std::optional<Pcm> waitFor(const std::function<bool(const Pcm&)>& test,
                               std::size_t firstFrame = 0,
                               std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

  private:
    std::filesystem::path output_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace testsupport
