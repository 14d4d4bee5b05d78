#include "editor/FileDrop.h"

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace folvane {
namespace {

// A file manager offers to move as well: the user's file is only ever copied.
bool acceptAsCopy(QDropEvent* event) {
    if (!(event->possibleActions() & Qt::CopyAction)) return false;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

} // namespace

std::optional<QString> singleLocalFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
    const QString file = urls.front().toLocalFile();
    if (file.isEmpty() || QFileInfo(file).isDir()) return std::nullopt;
    return file;
}

FileDrop::FileDrop(QWidget* target, Taken taken) : QObject(target), taken_(std::move(taken)) {}

void FileDrop::install(QWidget* target, Taken taken) {
    auto* drop = new FileDrop(target, std::move(taken));
    target->setAcceptDrops(true);
    target->installEventFilter(drop);
    // A text box gets its drags on the viewport; the filter installed last runs
    // first, ahead of the box's own handling.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(target)) {
        area->viewport()->setAcceptDrops(true);
        area->viewport()->installEventFilter(drop);
    }
}

bool FileDrop::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (!singleLocalFile(drag->mimeData()) || !acceptAsCopy(drag)) drag->ignore();
        return true;
    }
    case QEvent::DragLeave:
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const std::optional<QString> file = singleLocalFile(drop->mimeData());
        if (!file || !acceptAsCopy(drop)) {
            drop->ignore();
            return true;
        }
        // Not inside the drop: a modal message would hold the file manager's drag.
        QTimer::singleShot(0, this, [this, name = *file] { taken_(name); });
        return true;
    }
    default:
        return false;
    }
}

} // namespace folvane
