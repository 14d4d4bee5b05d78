#include "video/Export.h"

#include "exportfloor/PagePlan.h"
#include "exportfloor/PageRenderer.h"
#include "media/Loudness.h"
#include "video/Frames.h"
#include "video/SoundTrack.h"

#include <QImage>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace video {
namespace {

using exportfloor::PageSound;

// Pages drawn ahead of the encoder: two are enough to keep it busy, and each
// is 3 MB.
constexpr std::size_t kPagesAhead = 2;
// Audio and video go to the file in steps of this many frames (0.2 s).
constexpr int kChunkFrames = 5;
constexpr int kSamplesPerFrame = kAudioRate / kFrameRate;
// How far the audio and the video may run ahead of each other, in frames (1 s).
constexpr std::int64_t kLeadFrames = 25;
// Progress and warnings reach the caller this often while it waits.
constexpr auto kReportEvery = std::chrono::milliseconds(200);

// The pages drawn on the calling thread, handed to the encoder: at most
// kPagesAhead wait at a time. Closing it stops both sides.
class PageQueue {
  public:
    // Waits for room until the deadline; false when the queue closed or the time came.
    bool push(QImage& page, std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_until(lock, deadline,
                                 [&] { return closed_ || pages_.size() < kPagesAhead; }) ||
            closed_)
            return false;
        pages_.push_back(std::move(page));
        changed_.notify_all();
        return true;
    }
    // The next page; none once the queue is closed.
    std::optional<QImage> pop() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closed_ || !pages_.empty(); });
        if (closed_) return std::nullopt;
        QImage page = std::move(pages_.front());
        pages_.pop_front();
        changed_.notify_all();
        return page;
    }
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        pages_.clear();
        changed_.notify_all();
    }
    bool closed() {
        std::lock_guard lock(mutex_);
        return closed_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QImage> pages_;
    bool closed_ = false;
};

// Keeps the audio and the video within kLeadFrames of each other, so that
// neither piles up in the muxer.
class Lead {
  public:
    // Waits until this side may write its next chunk; false when the export stops.
    bool mayWrite(bool video) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
            return stopped_ || (video ? video_ - audio_ : audio_ - video_) <= kLeadFrames;
        });
        return !stopped_;
    }
    void wrote(bool video, int frames) {
        std::lock_guard lock(mutex_);
        (video ? video_ : audio_) += frames;
        changed_.notify_all();
    }
    void stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t video_ = 0, audio_ = 0;
    bool stopped_ = false;
};

// What the encoder threads tell the calling thread.
struct Shared {
    PageQueue pages;
    Lead lead;
    std::mutex mutex;
    std::condition_variable finishedChanged;
    std::vector<std::string> warnings;
    std::string error;
    bool finished = false;
    std::atomic<int> pagesEncoded{0};
    std::atomic<std::int64_t> framesEncoded{0};

    void warn(const std::string& text) {
        std::lock_guard lock(mutex);
        warnings.push_back(text);
    }
    // Both encoder threads and the drawing stop: the export failed or was cancelled.
    void stop() {
        pages.close();
        lead.stop();
    }
    void fail(const std::string& why) {
        {
            std::lock_guard lock(mutex);
            if (error.empty()) error = why;
        }
        stop();
    }
};

void encodeAudio(Shared& shared, Mp4Writer& writer, const std::vector<PageSound>& plans,
                 const std::vector<PageFrames>& frames, const std::optional<fs::path>& soundFont) {
    SoundTrack track(soundFont, media::kMusicGain, [&](const std::string& w) { shared.warn(w); });
    std::vector<float> left(kChunkFrames * kSamplesPerFrame), right(left.size());
    std::string error;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const PageFrames& page = frames[i];
        track.beginPage(plans[i]);
        for (std::int64_t f = 0; f < page.frames; f += kChunkFrames) {
            const int n = int(std::min<std::int64_t>(kChunkFrames, page.frames - f));
            const int samples = n * kSamplesPerFrame;
            if (!shared.lead.mayWrite(false)) return;
            track.render(left.data(), right.data(), samples, (page.frames - f) * kSamplesPerFrame);
            if (!writer.writeAudio(left.data(), right.data(), samples, &error))
                return shared.fail(error);
            shared.lead.wrote(false, n);
        }
    }
}

// Each page's picture for its frames, as the pages arrive.
bool encodeVideo(Shared& shared, Mp4Writer& writer, const std::vector<PageFrames>& frames) {
    std::string error;
    for (const PageFrames& plan : frames) {
        std::optional<QImage> page = shared.pages.pop();
        if (!page) return false;
        if (!writer.setPicture(page->constBits(), int(page->bytesPerLine()), &error)) {
            shared.fail(error);
            return false;
        }
        page.reset();
        for (std::int64_t f = 0; f < plan.frames; f += kChunkFrames) {
            const int n = int(std::min<std::int64_t>(kChunkFrames, plan.frames - f));
            if (!shared.lead.mayWrite(true)) return false;
            if (!writer.writeFrames(n, f == 0, &error)) {
                shared.fail(error);
                return false;
            }
            shared.framesEncoded += n;
            shared.lead.wrote(true, n);
        }
        ++shared.pagesEncoded;
    }
    return true;
}

// The encoder: video on its own thread, audio on another, then the file's end.
void encode(Shared& shared, Mp4Writer& writer, const std::vector<PageSound>& plans,
            const std::vector<PageFrames>& frames, const std::optional<fs::path>& soundFont) {
    std::thread audio([&] { encodeAudio(shared, writer, plans, frames, soundFont); });
    const bool whole = encodeVideo(shared, writer, frames);
    if (!whole) shared.stop();
    audio.join();
    std::string error;
    if (whole && !shared.pages.closed() && !writer.finish(&error)) shared.fail(error);
}

std::string writeError(const fs::path& output, const std::string& why) {
    return "動画を書き込めません: " + output.string() + "（" + why + "）";
}

// An MP4 file: a box size, then "ftyp".
bool looksLikeMp4(std::string_view head) {
    return head.size() >= 8 && head.substr(4, 4) == "ftyp";
}

} // namespace

ExportResult exportAlbum(const ExportRequest& request) {
    ExportResult result;
    auto cancelled = [&] { return request.cancelled(); };
    auto warn = [&](const std::string& text) { request.warnOf(text); };
    std::optional<exportfloor::OpenedExport> opened =
        exportfloor::openExport(request, core::kVideoExporterName, looksLikeMp4, result);
    if (!opened) return result;
    const core::AlbumFolderRead& album = opened->album;
    const std::optional<fs::path> soundFont = exportfloor::soundFontOf(request);

    // The plan of each page, and the file it goes into.
    const std::vector<PageSound> plans = exportfloor::planSounds(
        album.read.pages, album.read.pageCount, album.dir, request.pageSeconds, warn);
    const std::vector<PageFrames> frames = pageFrames(plans);
    const std::int64_t totalFrames = frames.back().firstFrame + frames.back().frames;
    exportfloor::PageRenderer renderer(album, warn);
    Mp4Settings settings = request.settings;
    const QSize size = (QSizeF(renderer.windowSize()) * kPixelRatio).toSize();
    settings.width = size.width();
    settings.height = size.height();
    Mp4Writer writer;
    std::string error;
    if (!writer.open(opened->output.temporary().string(), settings, &error)) {
        result.error = writeError(request.output, error);
        return result;
    }

    // The pages drawn here and encoded on the encoder's threads, with the
    // progress and the warnings passed on while this thread waits.
    Shared shared;
    const exportfloor::ProgressTeller progress(request);
    auto report = [&](bool done) {
        std::vector<std::string> warnings;
        {
            std::lock_guard lock(shared.mutex);
            warnings.swap(shared.warnings);
        }
        for (const std::string& w : warnings)
            warn(w);
        progress.tell(shared.pagesEncoded, int(plans.size()),
                      done ? 1.0 : double(shared.framesEncoded) / double(totalFrames));
    };
    std::thread encoder([&] {
        encode(shared, writer, plans, frames, soundFont);
        std::lock_guard lock(shared.mutex);
        shared.finished = true;
        shared.finishedChanged.notify_all();
    });
    for (std::size_t i = 0; i < plans.size() && !cancelled() && !shared.pages.closed(); ++i) {
        QImage page = renderer.render(plans[i].page, kPixelRatio);
        if (i + 1 < plans.size()) renderer.prefetch(plans[i + 1].page, kPixelRatio);
        if (page.format() != QImage::Format_RGB32)
            page = page.convertToFormat(QImage::Format_RGB32);
        while (!cancelled() && !shared.pages.closed() &&
               !shared.pages.push(page, std::chrono::steady_clock::now() + kReportEvery))
            report(false);
    }
    for (bool finished = false; !finished;) {
        if (cancelled()) shared.stop();
        std::unique_lock lock(shared.mutex);
        finished =
            shared.finishedChanged.wait_for(lock, kReportEvery, [&] { return shared.finished; });
        lock.unlock();
        if (!finished) report(false);
    }
    encoder.join();

    // The file lands under its name only when whole.
    result.frames = writer.framesWritten();
    if (cancelled()) {
        exportfloor::markCancelled(result);
        return result;
    }
    if (!shared.error.empty()) {
        result.error = writeError(request.output, shared.error);
        return result;
    }
    report(true);
    if (!opened->output.commit(&error)) {
        result.error = writeError(request.output, error);
        return result;
    }
    result.ok = true;
    result.pages = int(plans.size());
    return result;
}

} // namespace video
