#pragma once
// "ページ一覧…": a row per page with its picture's thumbnail, the first line of
// its text, its tune and sound, and the tune heard on it as the viewer decides.
// Rows are dragged into a new order, a double-click goes to a page, Delete
// removes the rows selected, Ctrl+Z undoes the last page operation, Ctrl+L and
// Ctrl+R (or the context menu) turn the pictures of the rows selected; the
// window applies each change and shows the list again, or only the turns.
#include "core/PageTable.h"

#include <QDialog>
#include <QImage>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

class QListWidget;

namespace folvane {

// The picture of a page, upright, decoded for a box of size pixels as the album
// will store it before any turn; null when none can be read. Safe on any thread.
QImage pageThumbnail(const QString& path, QSize size);

class PageList : public QDialog {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void(const std::vector<int>& order)> reorder; // order[i]: the page now i + 1
        std::function<void(int page)> goTo;
        std::function<void(int page)> remove;
        std::function<void(const std::vector<int>& pages)> removeMany;
        std::function<void()> undo;
        std::function<void(const std::vector<int>& pages, int quarterTurns)> turn;
    };
    PageList(QWidget* owner, Actions actions);
    ~PageList() override; // waits for the thumbnail being decoded
    // Rows for pages 1 to count of state, the page shown selected; the
    // thumbnails are decoded on a thread of their own and fill in as they come.
    void showPages(const core::EditorState& state, int count);
    // The thumbnails turned as state's pictures are turned now, at once.
    void showTurns(const core::EditorState& state);
    // Whether thumbnails of the rows shown are still on their way.
    bool fillingThumbnails() const { return pending_ > 0; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  signals:
    // Every thumbnail of the rows shown is in place.
    void thumbnailsFilled();

  private:
    void rowsMoved();
    void decodeThumbnails(); // the decoding thread
    void thumbnailReady(int generation, int page, const QImage& thumbnail);
    void turnSelected(int quarterTurns);
    void setThumbnail(int row); // its picture as decoded, with its turn

    Actions actions_;
    QListWidget* list_;
    // One decoding thread for the list's life. A new showing hands it a new
    // job; it leaves the old one at the next picture, so no showing waits.
    struct Job {
        int generation = 0;
        std::vector<std::pair<int, QString>> pictures; // page, file
    };
    std::thread decoder_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Job> job_;
    bool quit_ = false;
    std::atomic<int> generation_ = 0; // of the rows shown: older thumbnails are dropped
    int pending_ = 0;                 // thumbnails still to come for the rows shown
    // By row of the list as shown: the picture as decoded, and its turn.
    std::vector<QImage> thumbnails_;
    std::vector<int> turns_;
};

} // namespace folvane
