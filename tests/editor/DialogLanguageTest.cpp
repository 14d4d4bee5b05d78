// The standard dialogs read Japanese: Qt's own translations are loaded, as the
// programs load them at start.
#include "editor/CommonDialog.h"
#include "widgets/MessageBoxes.h"
#include "widgets/Translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>

namespace folvane::test {
namespace {

// Loads Qt's Japanese translations before each test. TearDown removes and deletes the translator,
// so later tests see untranslated text again.
class DialogLanguage : public ::testing::Test {
  protected:
    void SetUp() override {
        translator = widgets::loadJapaneseTranslations(*QCoreApplication::instance());
        ASSERT_NE(translator, nullptr) << "qtbase_ja not found in Qt's translations folder";
    }
    void TearDown() override {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    // Runs look on the next modal dialog once it is shown, then closes it.
    template <typename Dialog> void inNextDialog(std::function<void(Dialog*)> look) {
        // The dialog only appears inside a blocking call made after this, so a timer checks every
        // 10 ms for a visible modal dialog of the wanted type.
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [poll, look] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            // The timer stops and is freed on the first match, so look runs once. reject() then
            // closes the dialog and lets the blocking call return.
            poll->stop();
            poll->deleteLater();
            look(dialog);
            dialog->reject();
        });
        poll->start(10);
    }
    QTranslator* translator = nullptr;
};

QStringList buttonTexts(const QDialogButtonBox* box) {
    QStringList texts;
    for (const QAbstractButton* button : box->buttons())
        texts << button->text();
    return texts;
}

TEST_F(DialogLanguage, TheFileDialogReadsJapanese) {
    FileDialog dialog;
    dialog.setFilter(QStringLiteral("WAVファイル(wav)|*.wav"));
    QString lookIn, modified;
    QStringList buttons;
    inNextDialog<QFileDialog>([&](QFileDialog* shown) {
        lookIn = shown->findChild<QLabel*>(QStringLiteral("lookInLabel"))->text();
        const auto* tree = shown->findChild<QTreeView*>(QStringLiteral("treeView"));
        // Column 3 of the file list's header is expected to read "更新日".
        modified = tree->model()->headerData(3, Qt::Horizontal).toString();
        buttons = buttonTexts(shown->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")));
    });
    dialog.showOpen();
    EXPECT_EQ(lookIn, QStringLiteral("アドレス:"));
    EXPECT_EQ(modified, QStringLiteral("更新日"));
    EXPECT_TRUE(buttons.contains(QStringLiteral("キャンセル"))) << buttons.join(u'|').toStdString();
    // The dialog was closed by reject, so no file name was taken.
    EXPECT_TRUE(dialog.fileName().isEmpty()); // closed as a cancel
}

TEST_F(DialogLanguage, TheConfirmationReadsJapanese) {
    widgets::QtMessageBoxes boxes(QStringLiteral("Folvane"), QMessageBox::NoIcon);
    QString ok, cancel;
    inNextDialog<QMessageBox>([&](QMessageBox* shown) {
        ok = shown->button(QMessageBox::Ok)->text();
        cancel = shown->button(QMessageBox::Cancel)->text();
    });
    // Closing the box with reject counts as Cancel, so confirm returns false.
    EXPECT_FALSE(boxes.confirm(QStringLiteral("作成してよろしいですか？")));
    EXPECT_EQ(ok, QStringLiteral("OK"));
    EXPECT_EQ(cancel, QStringLiteral("キャンセル"));
}

} // namespace
} // namespace folvane::test
