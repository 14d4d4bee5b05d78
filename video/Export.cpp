#include "video/Export.h"

#include "media/MediaFiles.h"
#include "media/SdlMedia.h"
#include "video/SoundTrack.h"
#include "viewer/PageRenderer.h"

#include <QImage>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace video {
namespace {

// Pages drawn ahead of the encoder: two are enough to keep it busy, and each
// is 3 MB.
constexpr std::size_t kPagesAhead = 2;
// Audio and video go to the file in steps of this many frames (0.2 s).
constexpr int kChunkFrames = 5;
constexpr int kSamplesPerFrame = kAudioRate / kFrameRate;
// How far the audio and the video may run ahead of each other, in frames (1 s).
constexpr std::int64_t kLeadFrames = 25;
constexpr auto kPoll = std::chrono::milliseconds(100);

// What the encoder thread hands back to the drawing thread.
struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QImage> pages;
    std::vector<std::string> warnings;
    std::string error;
    bool stop = false;     // the drawing side gave up, or the encoder failed
    bool finished = false; // the encoder thread is done
    std::atomic<int> pagesEncoded{0};
    std::atomic<std::int64_t> framesEncoded{0};
};

// The video of the pages on this thread, their audio on another, kept within
// kLeadFrames of each other so that neither piles up in the muxer.
void encode(Shared& shared, Mp4Writer& writer, const std::vector<PagePlan>& plans,
            const std::optional<fs::path>& soundFont) {
    auto warn = [&](const std::string& text) {
        std::lock_guard lock(shared.mutex);
        shared.warnings.push_back(text);
    };
    auto failed = [&](const std::string& error) {
        std::lock_guard lock(shared.mutex);
        if (shared.error.empty()) shared.error = error;
        shared.stop = true;
        shared.changed.notify_all();
    };
    std::int64_t audioFrames = 0; // video frames' worth of audio written; under the mutex
    std::int64_t videoFrames = 0;
    // Waits until this side may write its next chunk; false when the export stops.
    auto mayWrite = [&](const std::int64_t& mine, const std::int64_t& other) {
        std::unique_lock lock(shared.mutex);
        shared.changed.wait(lock, [&] { return shared.stop || mine - other <= kLeadFrames; });
        return !shared.stop;
    };
    auto wrote = [&](std::int64_t& mine, int n) {
        std::lock_guard lock(shared.mutex);
        mine += n;
        shared.changed.notify_all();
    };

    std::thread audio([&] {
        SoundTrack track(soundFont, media::kMusicGain, warn);
        std::vector<float> left(kChunkFrames * kSamplesPerFrame), right(left.size());
        std::string error;
        for (const PagePlan& plan : plans) {
            track.beginPage(plan);
            for (std::int64_t f = 0; f < plan.frames; f += kChunkFrames) {
                const int n = int(std::min<std::int64_t>(kChunkFrames, plan.frames - f));
                const int samples = n * kSamplesPerFrame;
                if (!mayWrite(audioFrames, videoFrames)) return;
                track.render(left.data(), right.data(), samples,
                             (plan.frames - f) * kSamplesPerFrame);
                if (!writer.writeAudio(left.data(), right.data(), samples, &error))
                    return failed(error);
                wrote(audioFrames, n);
            }
        }
    });

    std::string error;
    for (const PagePlan& plan : plans) {
        QImage page;
        {
            std::unique_lock lock(shared.mutex);
            shared.changed.wait(lock, [&] { return shared.stop || !shared.pages.empty(); });
            if (shared.stop) break;
            page = std::move(shared.pages.front());
            shared.pages.pop_front();
            shared.changed.notify_all();
        }
        if (!writer.setPicture(page.constBits(), int(page.bytesPerLine()), &error)) {
            failed(error);
            break;
        }
        page = QImage();
        bool stopped = false;
        for (std::int64_t f = 0; f < plan.frames && !stopped; f += kChunkFrames) {
            const int n = int(std::min<std::int64_t>(kChunkFrames, plan.frames - f));
            stopped = !mayWrite(videoFrames, audioFrames);
            if (stopped) break;
            if (!writer.writeFrames(n, f == 0, &error)) {
                failed(error);
                stopped = true;
                break;
            }
            shared.framesEncoded += n;
            wrote(videoFrames, n);
        }
        if (stopped) break;
        ++shared.pagesEncoded;
    }
    audio.join();
    {
        std::lock_guard lock(shared.mutex);
        if (shared.stop) return;
    }
    if (!writer.finish(&error)) return failed(error);
}

std::string writeError(const fs::path& output, const std::string& why) {
    return "動画を書き込めません: " + output.string() + "（" + why + "）";
}

} // namespace

ExportResult exportAlbum(const ExportRequest& request) {
    ExportResult result;
    auto cancelled = [&] { return request.cancel && request.cancel->load(); };
    auto warn = [&](const std::string& text) {
        if (request.warn) request.warn(text);
    };
    std::error_code ec;
    if (!fs::is_directory(request.album, ec)) {
        result.error = "アルバムのフォルダがありません: " + request.album.string();
        return result;
    }
    std::string error;
    cli::TemporaryFile temporary(cli::createTemporaryBeside(request.output, &error));
    if (temporary.path().empty()) {
        result.error = error;
        return result;
    }

    struct ReadMessage : widgets::MessageBoxes {
        std::string text;
        void message(const QString& said) override { text = said.toStdString(); }
        bool confirm(const QString&) override { return false; }
        bool ask(const QString&) override { return false; }
    } read;
    viewer::PageRenderer renderer(request.album, read);
    const std::string& readMessage = read.text;
    if (renderer.pageCount() < 1) {
        result.error = readMessage.empty() ? "アルバムにページがありません。" : readMessage;
        return result;
    }
    // Complete pages are exported after the reader's message.
    if (!readMessage.empty()) warn(readMessage);

    const std::vector<PagePlan> plans = planPages(renderer.table(), renderer.pageCount(),
                                                  renderer.albumDir(), request.pageSeconds, warn);
    const std::int64_t totalFrames = plans.back().firstFrame + plans.back().frames;
    const std::optional<fs::path> soundFont =
        request.soundFont ? request.soundFont : media::findSoundFont(media::soundFontCandidates());

    Mp4Settings settings = request.settings;
    const QSize size = (QSizeF(renderer.windowSize()) * kPixelRatio).toSize();
    settings.width = size.width();
    settings.height = size.height();
    Mp4Writer writer;
    if (!writer.open(temporary.path().string(), settings, &error)) {
        result.error = writeError(request.output, error);
        return result;
    }

    Shared shared;
    const auto started = std::chrono::steady_clock::now();
    auto report = [&](bool encoderDone) {
        std::vector<std::string> warnings;
        {
            std::lock_guard lock(shared.mutex);
            warnings.swap(shared.warnings);
        }
        for (const std::string& w : warnings)
            warn(w);
        if (!request.progress) return;
        Progress p;
        p.pageCount = int(plans.size());
        p.pagesDone = shared.pagesEncoded;
        p.fraction = encoderDone ? 1.0 : double(shared.framesEncoded) / double(totalFrames);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (p.fraction > 0.01) p.secondsLeft = elapsed * (1 - p.fraction) / p.fraction;
        request.progress(p);
    };
    std::thread encoder([&] {
        encode(shared, writer, plans, soundFont);
        std::lock_guard lock(shared.mutex);
        shared.finished = true;
        shared.changed.notify_all();
    });

    for (std::size_t i = 0; i < plans.size() && !cancelled(); ++i) {
        QImage page = renderer.render(plans[i].page, kPixelRatio);
        if (i + 1 < plans.size()) renderer.prefetch(plans[i + 1].page, kPixelRatio);
        if (page.format() != QImage::Format_RGB32)
            page = page.convertToFormat(QImage::Format_RGB32);
        bool queued = false;
        while (!queued && !cancelled()) {
            {
                std::unique_lock lock(shared.mutex);
                shared.changed.wait_for(
                    lock, kPoll, [&] { return shared.stop || shared.pages.size() < kPagesAhead; });
                if (shared.stop) break;
                if (shared.pages.size() < kPagesAhead) {
                    shared.pages.push_back(std::move(page));
                    shared.changed.notify_all();
                    queued = true;
                }
            }
            report(false);
        }
        if (!queued) break;
    }
    for (;;) {
        {
            std::unique_lock lock(shared.mutex);
            if (cancelled()) {
                shared.stop = true;
                shared.changed.notify_all();
            }
            shared.changed.wait_for(lock, kPoll, [&] { return shared.finished; });
            if (shared.finished) break;
        }
        report(false);
    }
    encoder.join();

    result.frames = writer.framesWritten();
    if (cancelled()) {
        result.cancelled = true;
        result.error = "書き出しを中断しました。";
        return result;
    }
    if (!shared.error.empty()) {
        result.error = writeError(request.output, shared.error);
        return result;
    }
    report(true);
    if (!temporary.moveTo(request.output, &error)) {
        result.error = writeError(request.output, error);
        return result;
    }
    result.ok = true;
    result.pages = int(plans.size());
    return result;
}

} // namespace video
