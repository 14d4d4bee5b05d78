// The Yes/No question of the real message boxes: Japanese answers, Enter says Yes,
// Escape says No.
#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Presses a key in the next message box that opens, once it is shown.
void pressInNextBox(Qt::Key key, QString* shownText) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, key, shownText] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        *shownText = box->text();
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(box->button(QMessageBox::Yes)->text(), QStringLiteral("はい"));
        EXPECT_EQ(box->button(QMessageBox::No)->text(), QStringLiteral("いいえ"));
        QTest::keyClick(box, key);
    });
    poll->start(10);
}

TEST(MessageBoxes, AQuestionIsAnsweredYesByEnterAndNoByEscape) {
    widgets::QtMessageBoxes boxes(QStringLiteral("Folvane"), QMessageBox::NoIcon);
    const struct {
        Qt::Key key;
        bool answer;
    } cases[] = {{Qt::Key_Return, true}, {Qt::Key_Enter, true}, {Qt::Key_Escape, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        QString shown;
        pressInNextBox(c.key, &shown);
        EXPECT_EQ(boxes.ask(QStringLiteral("開きますか？")), c.answer);
        EXPECT_EQ(shown, QStringLiteral("開きますか？"));
    }
}

} // namespace
