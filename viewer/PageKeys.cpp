#include "viewer/PageKeys.h"

#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>

namespace viewer {
namespace {

// Claims the page keys for the text box while it has the focus: an accepted
// shortcut override sends the key to the box instead of the shortcut.
class KeepCursorKeys : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        for (const QKeySequence& pageKey : kNextPageKeys)
            if (pressed == pageKey) key->accept();
        return false;
    }
};

} // namespace

void addNextPageKeys(QWidget* window, QWidget* textBox, const std::function<void()>& next) {
    for (const QKeySequence& key : kNextPageKeys) {
        auto* shortcut = new QShortcut(key, window);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(false);
        QObject::connect(shortcut, &QShortcut::activated, window, next);
    }
    textBox->installEventFilter(new KeepCursorKeys(textBox));
}

} // namespace viewer
