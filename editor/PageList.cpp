/*
 * Shows the album's pages as a list, one row per page, and each item holds its page number under
 * Qt::UserRole so that drags, deletes, turns and double-clicks report pages rather than rows
 * through the Actions callbacks. showPages rebuilds every row with a grey placeholder and hands
 * the pictures to one long-lived decoder thread as a Job stamped with a new generation. That
 * thread decodes the pictures in order and posts each thumbnail back to the window's thread, where
 * thumbnailReady drops any thumbnail from an older generation. thumbnails_ and turns_ are indexed
 * by page minus one and keep the upright decode apart from its turn, so showTurns redraws turned
 * icons without decoding again.
 */
#include "editor/PageList.h"

#include "core/PageModel.h"
#include "core/PictureTurn.h"
#include "photos/Photo.h"
#include "photos/TurnPicture.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

namespace folvane {
namespace {

// Size of each row's icon; the grey placeholder is made this size too.
constexpr QSize kThumbnail(96, 72);
// Decoded square, so a picture turned a quarter fills its row as sharply.
constexpr QSize kThumbnailDecoded(96, 96);
constexpr qsizetype kShownCharacters = 30;

// An empty path reads なし, the continuation marker is shown as it stands, and any other path is cut
// to its last component.
QString fileName(const std::string& path) {
    if (path.empty()) return QStringLiteral("なし");
    if (path == core::kContinuationMarker) return QString::fromUtf8(core::kContinuationMarker);
    return QFileInfo(QString::fromStdString(path)).fileName();
}

// Keeps only the text before the first carriage return, cut to 30 UTF-16 units plus an ellipsis; a
// 45-unit line shows 30 and then ….
QString firstLine(const std::string& text) {
    QString line = QString::fromStdString(text.substr(0, text.find('\r')));
    if (line.size() > kShownCharacters) line = line.left(kShownCharacters) + QStringLiteral("…");
    return line.isEmpty() ? QStringLiteral("（テキストなし）") : line;
}

// Three lines per row: the page number with its first text line, the page's own tune and sound,
// then the tune heard on it.
QString rowText(const core::PageTable& table, int p, const std::string& heard) {
    const core::PageRecord& row = table[p];
    return QStringLiteral("%1 ページ　%2\n曲：%3　音：%4\n聞こえる曲：%5")
        .arg(p)
        .arg(firstLine(row.text), fileName(row.music), fileName(row.sound), fileName(heard));
}

} // namespace

QImage pageThumbnail(const QString& path, QSize size) {
    return photos::decodeForBox(std::filesystem::u8path(path.toStdString()), size).image;
}

PageList::PageList(QWidget* owner, Actions actions) : QDialog(owner), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("pageList"));
    setWindowTitle(QStringLiteral("ページ一覧"));
    auto* layout = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("pages"));
    list_->setIconSize(kThumbnail);
    // Rows move only within the list, and their item data moves with them; this is how rowsMoved
    // reads the new page order.
    list_->setDragDropMode(QAbstractItemView::InternalMove);
    list_->setDefaultDropAction(Qt::MoveAction);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setMinimumSize(460, 420);
    layout->addWidget(list_);
    connect(list_->model(), &QAbstractItemModel::rowsMoved, this, [this] {
        // After the drop has settled: the window then shows the list anew.
        QTimer::singleShot(0, this, &PageList::rowsMoved);
    });
    // The page comes from the item's data, not its row, so a double-click after a drag still
    // reaches the right page.
    connect(list_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { actions_.goTo(item->data(Qt::UserRole).toInt()); });
    list_->setContextMenuPolicy(Qt::ActionsContextMenu);
    // With WindowShortcut the keys work anywhere in this dialog; ActionsContextMenu shows the same
    // two actions on a right-click.
    auto addTurn = [this](const char* name, const char* text, QKeySequence keys, int quarterTurns) {
        auto* action = new QAction(QString::fromUtf8(text), list_);
        action->setObjectName(QString::fromUtf8(name));
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this,
                [this, quarterTurns] { turnSelected(quarterTurns); });
        list_->addAction(action);
    };
    addTurn("turnLeft", "左に回転", QKeySequence(Qt::CTRL | Qt::Key_L), -1);
    addTurn("turnRight", "右に回転", QKeySequence(Qt::CTRL | Qt::Key_R), 1);
}

PageList::~PageList() {
    if (!decoder_.joinable()) return;
    ++generation_; // the job under way stops at its next picture
    {
        std::lock_guard lock(mutex_);
        // quit_ is set under the mutex so that the waiting thread cannot miss it between its check
        // and its sleep.
        quit_ = true;
    }
    wake_.notify_all();
    decoder_.join();
}

void PageList::showPages(const core::EditorState& state, int count) {
    list_->clear();
    // Both vectors are sized to count; a negative count leaves them empty.
    thumbnails_.assign(std::size_t(std::max(count, 0)), QImage());
    turns_.assign(std::size_t(std::max(count, 0)), 0);
    QPixmap empty(kThumbnail);
    empty.fill(QColor(128, 128, 128));
    Job job;
    // The tune each page will play as the viewer decides it, pages shown in order.
    const std::vector<core::PageTune> tunes = core::tuneRun(state.table, count, false);
    for (int p = 1; p <= count; ++p) {
        const std::string heard = static_cast<std::size_t>(p) <= tunes.size()
                                      ? tunes[static_cast<std::size_t>(p - 1)].heard
                                      : std::string();
        auto* item = new QListWidgetItem(QIcon(empty), rowText(state.table, p, heard), list_);
        item->setData(Qt::UserRole, p);
        turns_[std::size_t(p - 1)] = core::turnOf(state.turns, state.table[p].image);
        if (!state.table[p].image.empty())
            job.pictures.emplace_back(p, QString::fromStdString(state.table[p].image));
    }
    // curPage is 1-based and rows are 0-based.
    list_->setCurrentRow(state.curPage - 1);
    if (!isVisible()) QDialog::show();

    // The new generation makes the decoder leave any older job at its next picture, and makes
    // thumbnailReady ignore thumbnails still queued from that job.
    job.generation = ++generation_;
    pending_ = static_cast<int>(job.pictures.size());
    // With no pictures the signal comes at once, because no thumbnail will arrive to bring
    // pending_ down.
    if (job.pictures.empty()) {
        emit thumbnailsFilled();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // A job not yet picked up is replaced, not queued, so only the latest showing is decoded.
        job_ = std::move(job);
    }
    wake_.notify_one();
    // The thread starts on the first showing and lives until the destructor.
    if (!decoder_.joinable()) decoder_ = std::thread([this] { decodeThumbnails(); });
}

void PageList::decodeThumbnails() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // When quit_ and a job are both set, quit_ wins.
        wake_.wait(lock, [this] { return quit_ || job_; });
        if (quit_) return;
        // The job is taken under the lock, and the lock is then released so that showPages can
        // post a new job while pictures decode.
        const Job job = std::move(*job_);
        job_.reset();
        lock.unlock();
        for (const auto& [page, file] : job.pictures) {
            // generation_ is atomic because this thread reads it while the window's thread
            // increases it.
            if (generation_ != job.generation) break;
            const QImage thumbnail = pageThumbnail(file, kThumbnailDecoded);
            // Back to the window's thread as an event, which a closed list never receives.
            QMetaObject::invokeMethod(
                this,
                [this, generation = job.generation, page = page, thumbnail] {
                    thumbnailReady(generation, page, thumbnail);
                },
                Qt::QueuedConnection);
        }
        lock.lock();
    }
}

void PageList::thumbnailReady(int generation, int page, const QImage& thumbnail) {
    // Stale thumbnails leave pending_ alone, since it now counts the current showing.
    if (generation != generation_) return;
    // By page: a row dragged meanwhile has moved, its page has not.
    for (int row = 0; !thumbnail.isNull() && row < list_->count(); ++row)
        if (QListWidgetItem* item = list_->item(row); item->data(Qt::UserRole).toInt() == page) {
            thumbnails_[std::size_t(page - 1)] = thumbnail;
            setThumbnail(row);
            break;
        }
    if (--pending_ == 0) emit thumbnailsFilled();
}

void PageList::setThumbnail(int row) {
    QListWidgetItem* item = list_->item(row);
    const std::size_t page = std::size_t(item->data(Qt::UserRole).toInt() - 1);
    // Pages outside the vectors, or not yet decoded, keep the grey placeholder.
    if (page >= thumbnails_.size() || thumbnails_[page].isNull()) return;
    // The stored image stays upright and the turn is applied afresh each time, so turns never pile
    // up on an already turned copy.
    item->setIcon(QIcon(QPixmap::fromImage(photos::turnedImage(thumbnails_[page], turns_[page]))));
}

void PageList::showTurns(const core::EditorState& state) {
    for (int row = 0; row < list_->count(); ++row) {
        const int page = list_->item(row)->data(Qt::UserRole).toInt();
        if (page < 1 || std::size_t(page) > turns_.size()) continue;
        const int turn = core::turnOf(state.turns, state.table[page].image);
        // Only rows whose turn has changed get a new icon.
        if (turn == turns_[std::size_t(page - 1)]) continue;
        turns_[std::size_t(page - 1)] = turn;
        setThumbnail(row);
    }
}

void PageList::turnSelected(int quarterTurns) {
    std::vector<int> pages;
    for (const QListWidgetItem* item : list_->selectedItems())
        pages.push_back(item->data(Qt::UserRole).toInt());
    if (!pages.empty()) actions_.turn(pages, quarterTurns);
}

// order[i] is the page in row i after the drop: dragging page 3 above page 1 of three gives {3, 1,
// 2}.
void PageList::rowsMoved() {
    std::vector<int> order;
    for (int row = 0; row < list_->count(); ++row)
        order.push_back(list_->item(row)->data(Qt::UserRole).toInt());
    actions_.reorder(order);
}

void PageList::keyPressEvent(QKeyEvent* event) {
    // Undo goes to the owner whether or not any row is selected.
    if (event->matches(QKeySequence::Undo)) {
        actions_.undo();
        return;
    }
    if (event->key() == Qt::Key_Delete && list_->currentItem()) {
        const QList<QListWidgetItem*> selected = list_->selectedItems();
        // With at most one row selected, the current row is the one removed.
        if (selected.size() > 1) {
            std::vector<int> pages;
            for (const QListWidgetItem* item : selected)
                pages.push_back(item->data(Qt::UserRole).toInt());
            actions_.removeMany(pages);
            return;
        }
        actions_.remove(list_->currentItem()->data(Qt::UserRole).toInt());
        return;
    }
    // Other keys, Escape included, keep QDialog's own handling.
    QDialog::keyPressEvent(event);
}

} // namespace folvane
