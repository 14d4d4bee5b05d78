#pragma once
// One picture decoded ahead on a background thread, so that showing it later
// only places a ready image. The prefetched picture is handed over only when it
// was decoded for the same file, frame and pixel ratio and the file has not
// changed since; otherwise it is decoded anew, so what is shown is always what
// a decode at that moment would give.
#include "widgets/PictureLoader.h"

#include <QFuture>
#include <QThreadPool>
#include <chrono>
#include <cstdint>
#include <optional>

namespace widgets {

// One version of a file on disk: a write, a replacement or a removal changes it.
struct FileStamp {
    bool exists = false;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0; // status change: moves with every write and cannot be set back
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampFile(const QString& path);

class PicturePrefetch {
  public:
    // A file whose last change is younger than settle when its decode starts
    // is not trusted: a second change within the same timestamp tick (2 s on
    // FAT) would leave the stamp as it was.
    explicit PicturePrefetch(std::chrono::milliseconds settle = std::chrono::seconds(2));
    ~PicturePrefetch(); // waits for a decode under way
    PicturePrefetch(const PicturePrefetch&) = delete;
    PicturePrefetch& operator=(const PicturePrefetch&) = delete;

    // Starts decoding path for a frame of frameTwips; replaces an earlier prefetch.
    void start(const QString& path, QSizeF frameTwips, qreal pixelRatio);

    // The picture loadPicture would give now: the prefetched one when it fits
    // (waiting for it when it is still being decoded), else decoded here.
    LoadedPicture take(const QString& path, QSizeF frameTwips, qreal pixelRatio);

    void wait();                           // until the decode under way is done
    int served() const { return served_; } // pictures handed over from a prefetch

  private:
    struct Decoded {
        FileStamp stamp; // taken before the file was opened
        bool trusted = false;
        LoadedPicture picture;
    };
    struct Job {
        QString path;
        QSizeF frameTwips;
        qreal pixelRatio = 1;
        QFuture<Decoded> result;
    };

    std::chrono::milliseconds settle_;
    std::optional<Job> job_;
    int served_ = 0;
    QThreadPool pool_; // last member: destroyed first, it waits for its thread
};

} // namespace widgets
