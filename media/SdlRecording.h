#pragma once
// The real backend's recording device (media/SdlMedia.h): what the capture
// heard, the spool it is handed to on a thread of its own, and the WAV it is
// saved as. Only the backend's own files include this.
#include "media/Media.h"
#include "media/RecordingSpool.h"
#include "media/SdlOutput.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace media {

// A recording device. The capture callback appends under the lock; everything
// else happens on the caller's thread.
struct Recording {
    // What the device may still hold when the recording stops, and how long a
    // stop waits at most for the capture to catch up.
    static constexpr std::chrono::milliseconds kCaptureLatency{100};
    static constexpr std::chrono::milliseconds kCatchUpLimit{2000};

    SDL_AudioDeviceID device = 0;
    int rate = kOutputRate;
    std::chrono::steady_clock::time_point started;
    std::mutex lock;
    std::vector<std::int16_t> samples;

    // The spool, when one was asked for: its own thread hands it what was
    // heard every kSpoolIntervalMs, and once more when the device closes.
    std::filesystem::path spoolPath;
    SpoolFile spool;
    std::thread spooler;
    std::condition_variable spoolWake;
    bool spoolStop = false;
    std::size_t spooled = 0; // samples handed to the spool; under lock

    ~Recording() { release(); }
    void release();
    void startSpooling();
    void stopSpooling();
    static void capture(void* self, Uint8* stream, int len);
    std::vector<std::int16_t> snapshot();
    // On a busy machine the capture thread runs late, and a recording stopped
    // soon after it started could hold nothing at all: what the time since the
    // start says was heard is waited for, a moment at most, before the stop.
    void catchUp();
};

// Writes a 16-bit PCM mono WAV beside the target, then puts it in place the
// crash-safe way (files/NewFile.h): a failed write never leaves half a file
// under the user's name, and a saved recording is on the disk before the
// caller removes its spool.
Result writeWave(const std::filesystem::path& target, const std::vector<std::int16_t>& samples,
                 int rate);

} // namespace media
