#pragma once
// "ページ一覧…": a row per page with its picture's thumbnail, the first line of
// its text, its tune and sound, and the tune heard on it as the viewer decides.
// Rows are dragged into a new order, a double-click goes to a page, Delete
// removes one; the window applies each change and shows the list again.
#include "core/PageTable.h"

#include <QDialog>
#include <QImage>
#include <functional>
#include <vector>

class QListWidget;
class QTimer;

namespace folvane {

// The picture of a page, decoded for a box of size pixels; null when none.
QImage pageThumbnail(const QString& path, QSize size);

class PageList : public QDialog {
  public:
    struct Actions {
        std::function<void(const std::vector<int>& order)> reorder; // order[i]: the page now i + 1
        std::function<void(int page)> goTo;
        std::function<void(int page)> remove;
    };
    PageList(QWidget* owner, Actions actions);
    // Rows for pages 1 to count of state, the page shown selected; the
    // thumbnails fill in after the list is shown.
    void showPages(const core::EditorState& state, int count);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void rowsMoved();
    void nextThumbnail();

    Actions actions_;
    QListWidget* list_;
    QTimer* thumbnails_;
    std::vector<QString> pictures_; // by row, still to be drawn
    std::size_t nextPicture_ = 0;
};

} // namespace folvane
