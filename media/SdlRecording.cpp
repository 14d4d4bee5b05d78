/*
 * Keeps what the capture device hears and hands it to the spool and the saved WAV. The SDL capture
 * callback appends samples under the lock. The spool thread wakes every kSpoolIntervalMs and hands
 * the spool whatever arrived since its last pass. release and stopSpooling wake it for one final
 * pass. catchUp lets a stop wait for late samples, and writeWave saves them through a temporary
 * file.
 */
#include "media/SdlRecording.h"

#include "files/NewFile.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace media {

namespace fs = std::filesystem;

// The device closes first so that no callback appends after the spooler's final pass, which then
// takes the whole tail.
void Recording::release() {
    if (device != 0) {
        lib().SDL_CloseAudioDevice(device);
        device = 0;
    }
    stopSpooling();
}

void Recording::startSpooling() {
    // Without a spool path, with a thread already running, or with a spool that will not open, the
    // recording goes on unspooled.
    if (spoolPath.empty() || spooler.joinable()) return;
    if (!spool.isOpen() && !spool.open(spoolPath, rate)) return;
    spoolStop = false;
    spooler = std::thread([this] {
        std::unique_lock guard(lock);
        for (bool last = false; !last;) {
            // The predicate returns true once spoolStop is set, and that iteration still hands
            // over the remaining samples before the loop ends.
            last = spoolWake.wait_for(guard, std::chrono::milliseconds(kSpoolIntervalMs),
                                      [this] { return spoolStop; });
            const std::vector<std::int16_t> heard(samples.begin() + std::ptrdiff_t(spooled),
                                                  samples.end());
            spooled = samples.size();
            // The lock is dropped while writing, so the capture callback never waits on the disk.
            guard.unlock();
            spool.append(heard);
            guard.lock();
        }
    });
}

void Recording::stopSpooling() {
    if (!spooler.joinable()) return;
    {
        std::lock_guard guard(lock);
        spoolStop = true;
    }
    spoolWake.notify_all();
    spooler.join();
}

void Recording::capture(void* self, Uint8* stream, int len) {
    auto* r = static_cast<Recording*>(self);
    const auto* first = reinterpret_cast<const std::int16_t*>(stream);
    std::lock_guard guard(r->lock);
    // len counts bytes, two to a sample: 4096 bytes append 2048 samples.
    r->samples.insert(r->samples.end(), first, first + len / 2);
}

std::vector<std::int16_t> Recording::snapshot() {
    std::lock_guard guard(lock);
    return samples;
}

void Recording::catchUp() {
    using namespace std::chrono;
    if (device == 0) return;
    const duration<double> heard = steady_clock::now() - started - kCaptureLatency;
    // For example, 0.6 s since the start less 0.1 s latency at 44100 Hz expects 22050 samples; a
    // stop within the latency still expects one.
    const auto expected = static_cast<std::size_t>(std::max(1.0, heard.count() * rate));
    const auto deadline = steady_clock::now() + kCatchUpLimit;
    // After kCatchUpLimit it returns without error, keeping what was heard.
    while (steady_clock::now() < deadline) {
        {
            std::lock_guard guard(lock);
            if (samples.size() >= expected) return;
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
}

Result writeWave(const fs::path& target, const std::vector<std::int16_t>& samples, int rate) {
    const std::string cannotWrite = "cannot write " + target.string();
    std::error_code ec;
    // A bare file name is written in the current directory.
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    files::NewFile partial =
        files::NewFile::create(folder, {"." + target.filename().string() + "-", ".part"}, ec);
    if (!partial.valid()) return Result{WriteFailed, cannotWrite + ": " + ec.message()};
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = lib().sf_open_fd(partial.fd(), SFM_WRITE, &info, SF_FALSE);
    if (!file) return Result{WriteFailed, cannotWrite + ": " + lib().sf_strerror(nullptr)};
    const auto count = static_cast<sf_count_t>(samples.size());
    const bool written = lib().sf_write_short(file, samples.data(), count) == count;
    const bool closed = lib().sf_close(file) == 0;
    // On the disk before it takes the user's name, and before the caller
    // lets the spool, the other copy of these words, go.
    if (!written || !closed || partial.replace(target)) return Result{WriteFailed, cannotWrite};
    return {};
}

} // namespace media
