/*
 * Decodes the next picture ahead on one background thread and hands the result over only when it
 * matches the request and the file has not changed. start replaces any earlier job, take uses the
 * job's result or else loads on the calling thread, and wait blocks until the current job ends. A
 * stamp of size, times, device and inode, taken before the decode, is compared again when the
 * result is taken.
 */
#include "widgets/PicturePrefetch.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <sys/stat.h>

namespace widgets {
namespace {

std::int64_t nanoseconds(const timespec& t) {
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::int64_t nowNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

} // namespace

FileStamp stampFile(const QString& path) {
    struct stat info {};
    // A file that cannot be stat'd gives the default stamp, whose exists is false.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
    return {true,
            std::int64_t(info.st_size),
            nanoseconds(info.st_mtim),
            nanoseconds(info.st_ctim),
            std::uint64_t(info.st_dev),
            std::uint64_t(info.st_ino)};
}

PicturePrefetch::PicturePrefetch(std::chrono::milliseconds settle) : settle_(settle) {
    // With one thread, a superseded decode that is already running finishes before the next one
    // starts.
    pool_.setMaxThreadCount(1);
}

PicturePrefetch::~PicturePrefetch() {
    if (job_) job_->result.cancel(); // a decode not yet started never starts
    pool_.waitForDone();
}

void PicturePrefetch::start(const QString& path, QSizeF frameTwips, qreal pixelRatio) {
    // Cancelling stops only a job not yet started; a decode already under way runs to its end, and
    // its result is never used.
    if (job_) job_->result.cancel();
    const std::int64_t settleNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(settle_).count();
    job_ = Job{path, frameTwips, pixelRatio,
               QtConcurrent::run(&pool_, [path, frameTwips, pixelRatio, settleNs] {
                   Decoded decoded;
                   decoded.stamp = stampFile(path);
                   // A file changed within the settle time may still be being written, so its
                   // decode is not trusted. With a 500 ms settle, a change 200 ms before the stamp
                   // makes take reload the file. A missing file is trusted.
                   decoded.trusted =
                       !decoded.stamp.exists || decoded.stamp.changedNs < nowNs() - settleNs;
                   decoded.picture = loadPicture(path, frameTwips, pixelRatio);
                   return decoded;
               })};
}

LoadedPicture PicturePrefetch::take(const QString& path, QSizeF frameTwips, qreal pixelRatio) {
    if (job_ && job_->path == path && job_->frameTwips == frameTwips &&
        job_->pixelRatio == pixelRatio) {
        QFuture<Decoded> result = job_->result;
        // The job is cleared before its result is read, so a result is used at most once.
        job_.reset();
        if (!result.isCanceled()) {
            Decoded decoded = result.result(); // waits for a decode under way
            // The stamp must equal one taken now, so a file replaced after the decode is loaded
            // again.
            if (decoded.trusted && decoded.stamp == stampFile(path)) {
                ++served_;
                return std::move(decoded.picture);
            }
        }
    }
    // A different request, a cancelled job or a stale result is decoded here on the calling
    // thread.
    return loadPicture(path, frameTwips, pixelRatio);
}

void PicturePrefetch::wait() {
    if (job_) job_->result.waitForFinished();
}

} // namespace widgets
