#include "MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

namespace folvane {
namespace {

// A box that names no title of its own shows the program's name.
const QString kTitle = QStringLiteral("Folvane");

} // namespace

void QtMessageBoxes::message(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, kTitle, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

bool QtMessageBoxes::confirm(const QString& text) {
    QMessageBox box(QMessageBox::Question, kTitle, text, QMessageBox::Ok | QMessageBox::Cancel,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

} // namespace folvane
