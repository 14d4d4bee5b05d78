// CommonDialog1 on QFileDialog: the filter text it is given, the file name it
// keeps, a cancel that leaves the name alone, the default extension.
#include "editor/CommonDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace folvane {
namespace {

TEST(QtFilter, DescriptionAndPatternsBecomeQtsForm) {
    const struct {
        const char* given;
        const char* expected;
    } cases[] = {
        {"画像(bmp,jpg,gif)|*.bmp;*.jpg;*.gif", "画像(bmp,jpg,gif) (*.bmp *.jpg *.gif)"},
        {"MIDファイル(mid)|*.mid", "MIDファイル(mid) (*.mid)"},
        {"WAVEファイル(wav)|wav", "WAVEファイル(wav) (*.wav)"}, // a bare ending
        {"A|*.a|B|*.b", "A (*.a);;B (*.b)"},
        {"A|a; b ;*.c|B|Beep.wav;x?;[ab]*", "A (*.a *.b *.c);;B (Beep.wav x? [ab]*)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qtFilter(QString::fromUtf8(c.given)).toStdString(), c.expected) << c.given;
}

class FileDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        ASSERT_TRUE(temp.isValid());
    }
    // Runs answer on the dialog once it is showing.
    void whenShown(std::function<void(QFileDialog&)> answer) {
        QTimer::singleShot(0, [answer] {
            auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(shown, nullptr);
            answer(*shown);
        });
    }
    QString file(const char* name) {
        const QString path = temp.filePath(QString::fromUtf8(name));
        std::ofstream(path.toStdString()) << "x";
        return path;
    }
    QTemporaryDir temp;
    FileDialog dialog;
};

TEST_F(FileDialogTest, OpenTakesTheChosenFileAndShowsTheFilter) {
    const QString chosen = file("海 1.jpg");
    dialog.setFilter(QStringLiteral("画像(bmp,jpg,gif)|*.bmp;*.jpg;*.gif"));
    QStringList filters;
    whenShown([&](QFileDialog& shown) {
        filters = shown.nameFilters();
        shown.selectFile(chosen);
        static_cast<QDialog&>(shown).accept(); // as the Open or Save button does
    });
    dialog.showOpen();
    EXPECT_EQ(dialog.fileName(), chosen);
    EXPECT_EQ(filters, QStringList{QStringLiteral("画像(bmp,jpg,gif) (*.bmp *.jpg *.gif)")});
}

TEST_F(FileDialogTest, SaveDialogOfTheRecordingListsTheWavFiles) {
    file("声.wav");
    file("memo.txt");
    dialog.setFilter(QStringLiteral("WAVEファイル(wav)|wav")); // as the recording sets it
    dialog.setFileName(temp.filePath(QStringLiteral("new.wav")));
    QStringList listed;
    whenShown([&](QFileDialog& shown) {
        auto* view = shown.findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(view, nullptr);
        // The folder is read in the background; wait for its files (the
        // comparison below tells if they never came).
        (void)QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) > 0; }, 3000);
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
            listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
        shown.reject();
    });
    dialog.showSave();
    EXPECT_EQ(listed, QStringList{QStringLiteral("声.wav")});
}

TEST_F(FileDialogTest, CancelLeavesTheNameAsItWas) {
    dialog.setFileName(QStringLiteral("kept"));
    whenShown([](QFileDialog& shown) { shown.reject(); });
    dialog.showOpen();
    EXPECT_EQ(dialog.fileName(), QStringLiteral("kept"));
}

TEST_F(FileDialogTest, SaveAddsTheDefaultExtension) {
    dialog.setDefaultExt(QStringLiteral("wav"));
    dialog.setFilter(QStringLiteral("WAVEファイル(wav)|wav"));
    bool saving = false;
    whenShown([&](QFileDialog& shown) {
        saving = shown.acceptMode() == QFileDialog::AcceptSave;
        shown.selectFile(temp.filePath(QStringLiteral("録音")));
        static_cast<QDialog&>(shown).accept(); // as the Open or Save button does
    });
    dialog.showSave();
    EXPECT_TRUE(saving);
    EXPECT_EQ(dialog.fileName(), temp.filePath(QStringLiteral("録音.wav")));
}

} // namespace
} // namespace folvane
