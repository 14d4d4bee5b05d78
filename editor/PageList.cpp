#include "editor/PageList.h"

#include "core/PageModel.h"
#include "widgets/PictureLoader.h"

#include <QAbstractItemModel>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace folvane {
namespace {

constexpr QSize kThumbnail(96, 72);
constexpr qsizetype kShownCharacters = 30;

QString fileName(const std::string& path) {
    if (path.empty()) return QStringLiteral("なし");
    if (path == core::kContinuationMarker) return QString::fromUtf8(core::kContinuationMarker);
    return QFileInfo(QString::fromStdString(path)).fileName();
}

QString firstLine(const std::string& text) {
    QString line = QString::fromStdString(text.substr(0, text.find('\r')));
    if (line.size() > kShownCharacters) line = line.left(kShownCharacters) + QStringLiteral("…");
    return line.isEmpty() ? QStringLiteral("（テキストなし）") : line;
}

QString rowText(const core::PageTable& table, int p, const std::string& heard) {
    const core::PageRecord& row = table[p];
    return QStringLiteral("%1 ページ　%2\n曲：%3　音：%4\n聞こえる曲：%5")
        .arg(p)
        .arg(firstLine(row.text), fileName(row.music), fileName(row.sound), fileName(heard));
}

} // namespace

QImage pageThumbnail(const QString& path, QSize size) {
    // One call to change when pictures get their own loader.
    constexpr double kTwipsPerPixel = 15;
    return widgets::loadPicture(path, QSizeF(size) * kTwipsPerPixel).image;
}

PageList::PageList(QWidget* owner, Actions actions) : QDialog(owner), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("pageList"));
    setWindowTitle(QStringLiteral("ページ一覧"));
    auto* layout = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("pages"));
    list_->setIconSize(kThumbnail);
    list_->setDragDropMode(QAbstractItemView::InternalMove);
    list_->setDefaultDropAction(Qt::MoveAction);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setMinimumSize(460, 420);
    layout->addWidget(list_);
    thumbnails_ = new QTimer(this);
    connect(thumbnails_, &QTimer::timeout, this, &PageList::nextThumbnail);
    connect(list_->model(), &QAbstractItemModel::rowsMoved, this, [this] {
        // After the drop has settled: the window then shows the list anew.
        QTimer::singleShot(0, this, &PageList::rowsMoved);
    });
    connect(list_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { actions_.goTo(item->data(Qt::UserRole).toInt()); });
}

void PageList::showPages(const core::EditorState& state, int count) {
    list_->clear();
    pictures_.clear();
    nextPicture_ = 0;
    QPixmap empty(kThumbnail);
    empty.fill(QColor(128, 128, 128));
    // The tune each page will play as the viewer decides it, pages shown in order.
    const std::vector<core::PageTune> tunes = core::tuneRun(state.table, count, false);
    for (int p = 1; p <= count; ++p) {
        const std::string heard = static_cast<std::size_t>(p) <= tunes.size()
                                      ? tunes[static_cast<std::size_t>(p - 1)].heard
                                      : std::string();
        auto* item = new QListWidgetItem(QIcon(empty), rowText(state.table, p, heard), list_);
        item->setData(Qt::UserRole, p);
        pictures_.push_back(QString::fromStdString(state.table[p].image));
    }
    list_->setCurrentRow(state.curPage - 1);
    thumbnails_->start(0);
    if (!isVisible()) QDialog::show();
}

void PageList::nextThumbnail() {
    for (; nextPicture_ < pictures_.size(); ++nextPicture_) {
        const QString& path = pictures_[nextPicture_];
        if (path.isEmpty()) continue;
        const QImage thumbnail = pageThumbnail(path, kThumbnail);
        if (!thumbnail.isNull())
            list_->item(static_cast<int>(nextPicture_))
                ->setIcon(QIcon(QPixmap::fromImage(thumbnail)));
        ++nextPicture_;
        return; // one a turn, so the list answers meanwhile
    }
    thumbnails_->stop();
}

void PageList::rowsMoved() {
    std::vector<int> order;
    for (int row = 0; row < list_->count(); ++row)
        order.push_back(list_->item(row)->data(Qt::UserRole).toInt());
    actions_.reorder(order);
}

void PageList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && list_->currentItem()) {
        actions_.remove(list_->currentItem()->data(Qt::UserRole).toInt());
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace folvane
