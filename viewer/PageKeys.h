#pragma once
// The keys that turn the page as a click on "次" does.
#include <QKeySequence>
#include <array>
#include <functional>

class QWidget;

namespace viewer {

inline const std::array<QKeySequence, 2> kNextPageKeys{QKeySequence(Qt::Key_Right),
                                                       QKeySequence(Qt::Key_PageDown)};

// Window-wide shortcuts for the next page, whichever control has the focus,
// once per press: a held key turns one page. While textBox has the focus it
// keeps these keys for its own cursor.
void addNextPageKeys(QWidget* window, QWidget* textBox, const std::function<void()>& next);

} // namespace viewer
