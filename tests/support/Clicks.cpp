/*
 * Sends the same press, release, double-click, release sequence a real double-click gives, so
 * widgets that track the first press react as they would to a person.
 */
#include "tests/support/Clicks.h"

#include <QTest>
#include <QWidget>

namespace testsupport {

void doubleClick(QWidget* widget, QPoint at) {
    // A null point means the centre, so a click at exactly (0, 0) cannot be asked for.
    if (at.isNull()) at = widget->rect().center();
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

} // namespace testsupport
