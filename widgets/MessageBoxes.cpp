/*
 * Shows each kind of box as a modal QMessageBox, parented to the active window and titled with the
 * program's title. Each call blocks until the box is answered.
 */
#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QPushButton>

namespace widgets {

void QtMessageBoxes::message(const QString& text) {
    // Only plain messages use the icon given at construction; both questions always show the
    // question icon.
    QMessageBox box(messageIcon_, title_, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

bool QtMessageBoxes::confirm(const QString& text) {
    QMessageBox box(QMessageBox::Question, title_, text, QMessageBox::Ok | QMessageBox::Cancel,
                    QApplication::activeWindow());
    // Cancel is the default button, so pressing Enter does not confirm.
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

bool QtMessageBoxes::ask(const QString& text) {
    QMessageBox box(QMessageBox::Question, title_, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    // Qt's own captions are English without its translations installed; the
    // question's text names the answers in Japanese.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("はい"));
    box.button(QMessageBox::No)->setText(QStringLiteral("いいえ"));
    box.setDefaultButton(QMessageBox::Yes);
    // Pressing Escape answers No.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace widgets
