#pragma once
// Mouse input as a person gives it.
#include <QPoint>

class QWidget;

namespace testsupport {

// A real double-click: press, release, double-click, release. At the centre
// when no point is given.
void doubleClick(QWidget* widget, QPoint at = {});

} // namespace testsupport
