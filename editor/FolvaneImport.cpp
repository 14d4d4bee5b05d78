// Folvane: many photos at once, dropped on the window, chosen together with the
// picture's browse button or through "写真をまとめて追加…", one page each in the
// order they were taken; and undoing the last page operation.
#include "core/Continuation.h"
#include "core/PageOrder.h"
#include "core/PhotoPlaces.h"
#include "editor/DraftStore.h"
#include "editor/Folvane.h"
#include "editor/PageList.h"
#include "editor/PhotoImport.h"
#include "editor/TextBox.h"
#include "photos/Photo.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PictureBox.h"
#include "widgets/PictureLoader.h"

#include <QAction>
#include <QDropEvent>
#include <QEventLoop>
#include <QFrame>
#include <QFutureWatcher>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace folvane {
namespace {

using namespace std::chrono_literals;

// Times read quicker than this show no progress at all.
constexpr auto kProgressDelay = 300ms;

// Takes drops of several files or of a folder wherever they land on the
// window, ahead of the boxes' own drops; anything else goes on as before.
class PhotosDrop : public QObject {
  public:
    using Taken = std::function<void(const QStringList& paths)>;
    PhotosDrop(QObject* owner, Taken taken) : QObject(owner), taken_(std::move(taken)) {}

    void watch(QWidget* target) {
        target->setAcceptDrops(true);
        target->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove &&
            event->type() != QEvent::Drop)
            return false;
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths = manyLocalFiles(drop->mimeData());
        // The user's files are only ever read.
        if (paths.isEmpty() || !(drop->possibleActions() & Qt::CopyAction)) return false;
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // After the drop: the import's dialogs would hold the file manager's drag.
        if (event->type() == QEvent::Drop)
            QTimer::singleShot(0, this, [this, paths] { taken_(paths); });
        return true;
    }

  private:
    Taken taken_;
};

QString pageLimitText() {
    return QStringLiteral("ページは %1 ページまでです。"
                          "写真を追加するには、先にページを削除してください。")
        .arg(core::kMaxEditorPage);
}

QString tooManyQuestion(std::size_t photos, int room) {
    return QStringLiteral("写真は %1 枚ありますが、ページは %2 ページまでなので、"
                          "あと %3 ページしか作れません。\n"
                          "撮影した順で最初の %3 枚をページにしますか？")
        .arg(photos)
        .arg(core::kMaxEditorPage)
        .arg(room);
}

// The pages alone: the row of the media stored last changes whenever the page
// shown is stored again.
bool samePages(const core::EditorState& a, const core::EditorState& b) {
    return std::equal(a.table.begin(), a.table.begin() + core::kMaxEditorPage + 1,
                      b.table.begin()) &&
           a.blankPages == b.blankPages;
}

// What vijyual shows in the preview, decoded off the window's thread; dropped
// when the picture box has changed meanwhile.
void previewLater(QWidget* window, const TextBox* text1, QFrame* frame1,
                  widgets::PictureBox* image1, QLabel* notice) {
    const float frameWidth = float(frame1->width() * core::kTwipsPerPixel);
    const float frameHeight = float(frame1->height() * core::kTwipsPerPixel);
    const QString path = text1->text();
    const qreal ratio = window->devicePixelRatioF();
    const QSize box(int(std::ceil(frameWidth / core::kTwipsPerPixel * ratio)),
                    int(std::ceil(frameHeight / core::kTwipsPerPixel * ratio)));
    image1->setVisible(false);
    notice->setVisible(false);
    auto* watcher = new QFutureWatcher<photos::Picture>(window);
    QObject::connect(watcher, &QFutureWatcherBase::finished, window, [=] {
        watcher->deleteLater();
        if (text1->text() != path) return;
        photos::Picture decoded = watcher->result();
        const widgets::LoadedPicture picture{std::move(decoded.image), decoded.naturalSize,
                                             QString::fromStdString(decoded.error)};
        image1->setStretch(false);
        widgets::showFitted<float>(*image1, picture, frameWidth, frameHeight);
        notice->setVisible(!path.isEmpty() && !picture.ok());
    });
    // As for the import's own worker: nothing thrown may reach the window.
    watcher->setFuture(QtConcurrent::run([path, box] {
        try {
            return photos::decodeForBox(std::filesystem::u8path(path.toStdString()), box);
        } catch (...) {
            return photos::Picture{{}, {}, "メモリが足りず、画像を読み込めません。"};
        }
    }));
}

} // namespace

void Folvane::createPhotoImport() {
    auto* drop = new PhotosDrop(
        this, [this](const QStringList& paths) { importPhotos(paths, std::nullopt); });
    // Filters installed last run first: these come before the boxes' own.
    for (TextBox* box : {Text1, Text2, Text3, Text4}) {
        drop->watch(box);
        drop->watch(box->viewport());
    }
    drop->watch(Frame1);
    drop->watch(this);

    pageMenu_->addSeparator();
    auto* importAction = new QAction(QStringLiteral("写真をまとめて追加…"), this);
    importAction->setObjectName(QStringLiteral("importPhotos"));
    importAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_P));
    importAction->setShortcutContext(Qt::WindowShortcut);
    connect(importAction, &QAction::triggered, this, &Folvane::showImportDialog);
    addAction(importAction);
    pageMenu_->addAction(importAction);
    // Ctrl+Z stays the text boxes' own; the page list takes it for the pages.
    auto* undo = new QAction(QStringLiteral("ページ操作を元に戻す"), this);
    undo->setObjectName(QStringLiteral("undoPages"));
    connect(undo, &QAction::triggered, this, &Folvane::undoPageOperation);
    pageMenu_->addAction(undo);
    connect(pageMenu_, &QMenu::aboutToShow, this,
            [this, undo] { undo->setEnabled(pageUndo_.has_value()); });
}

void Folvane::showImportDialog() {
    ImportDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted || dialog.chosen().isEmpty()) return;
    importPhotos(dialog.chosen(), dialog.carryTune());
}

void Folvane::importPhotos(const QStringList& paths, std::optional<bool> carryTune) {
    const GatheredPhotos gathered = gatherWithProgress(paths);
    if (gathered.cancelled) return; // nothing added
    if (!gathered.photos.empty()) placeGathered(gathered, carryTune);
    const QString left = notTakenMessage(gathered);
    if (!left.isEmpty())
        messages_.message(left);
    else if (gathered.photos.empty())
        messages_.message(QStringLiteral("ページにできる写真がありませんでした。"));
}

GatheredPhotos Folvane::gatherWithProgress(const QStringList& paths) {
    // The headers are read on a worker thread; this one only handles events.
    // Until the progress shows, the window takes no input; then the progress,
    // modal over it, offers 中止.
    ImportProgress progress(this);
    const auto report = [&progress](int done, int total) {
        QMetaObject::invokeMethod(
            &progress, [&progress, done, total] { progress.setProgress(done, total); },
            Qt::QueuedConnection);
    };
    const Accepts accepts = [this](const QString& file) { return acceptsPicture(file); };
    QFutureWatcher<GatheredPhotos> watcher;
    QEventLoop loop;
    connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QTimer showLater;
    showLater.setSingleShot(true);
    connect(&showLater, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Nothing thrown on the worker may reach this thread: watcher.result()
    // would throw it again here, out of the window's event handling.
    watcher.setFuture(QtConcurrent::run(
        [paths, accepts, report, &stop = progress.stopped(), read = photoReader_] {
            try {
                return gatherPhotos(paths, accepts, report, stop, read);
            } catch (...) {
                GatheredPhotos failed;
                failed.unreadable = paths;
                return failed;
            }
        }));
    showLater.start(kProgressDelay);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!watcher.isFinished()) {
        progress.show();
        connect(&watcher, &QFutureWatcherBase::finished, &progress, &QDialog::hide);
        if (!watcher.isFinished()) loop.exec();
    }
    watcher.waitForFinished();
    return watcher.result();
}

void Folvane::placeGathered(const GatheredPhotos& gathered, std::optional<bool> carryTune) {
    // Asked from the boxes as they stand: a refusal or a cancel stores nothing.
    core::EditorState shown = state_;
    shown.table[shown.curPage].image = Text1->text().toStdString();
    shown.table[shown.curPage].music = Text2->text().toStdString();
    const int room = core::photoRoom(shown);
    std::size_t count = gathered.photos.size();
    if (room == 0) {
        messages_.message(pageLimitText());
        return;
    }
    if (count > std::size_t(room)) {
        if (!messages_.confirm(tooManyQuestion(count, room))) return;
        count = std::size_t(room);
    }
    const bool onShown = Text1->isEmpty();
    const std::size_t newPages = count - (onShown ? 1 : 0);
    if (!carryTune) {
        carryTune = false;
        // Asked only where it matters: new pages after a page that plays a tune.
        if (newPages > 0 && !core::carriedTune(shown.table, shown.curPage).empty()) {
            CarryTuneQuestion question(this, int(count), shown.curPage + (onShown ? 0 : 1));
            if (question.exec() != QDialog::Accepted) return;
            carryTune = question.carryTune();
        }
    }
    storeBeforeReorder();
    std::vector<std::string> pictures;
    for (std::size_t i = 0; i < count; ++i)
        pictures.push_back(gathered.photos[i].file.toStdString());
    const core::EditorState before = state_;
    const int first = core::placePhotos(state_, pictures, *carryTune);
    state_.curPage = static_cast<std::int16_t>(first);
    pageOperationDone(before);
    // The first new page at once; its picture, a whole phone photo to decode,
    // follows from a worker thread.
    const core::PageRecord& row = state_.table[state_.curPage];
    Text1->setText(QString::fromStdString(row.image));
    Text2->setText(QString::fromStdString(row.music));
    Text3->setText(QString::fromStdString(row.sound));
    Text4->setText(QString::fromStdString(row.text));
    previewLater(this, Text1, Frame1, Image1, pictureNotice_);
    setTitle();
    draftNow();
    if (pageList_ && pageList_->isVisible())
        pageList_->showPages(state_, core::editorPageCount(state_));
    // On disk before anything else happens: a crash now keeps every new page.
    if (DraftStore* store = draftStore()) store->flush();
}

void Folvane::pageOperationDone(const core::EditorState& before) {
    pageUndo_ = PageUndo{before, state_};
    // As it was before the page shown was stored for the operation.
    pageUndo_->before.table[core::kLastStoredRow] = lastStoredBefore_;
}

void Folvane::showPagesAgain() {
    showReordered();
    if (pageList_ && pageList_->isVisible())
        pageList_->showPages(state_, core::editorPageCount(state_));
}

void Folvane::undoPageOperation() {
    storeBeforeReorder();
    if (!pageUndo_) {
        messages_.message(QStringLiteral("元に戻せるページ操作はありません。"));
        return;
    }
    if (!samePages(state_, pageUndo_->after)) {
        // Undoing now would throw away what was written since.
        pageUndo_.reset();
        messages_.message(QStringLiteral("ページ操作のあとにページが変更されたため、"
                                         "元に戻せません。"));
        return;
    }
    state_.table = pageUndo_->before.table;
    state_.blankPages = pageUndo_->before.blankPages;
    state_.curPage = pageUndo_->before.curPage;
    pageUndo_.reset();
    showPagesAgain();
}

} // namespace folvane
