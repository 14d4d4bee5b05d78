// The Right arrow and Page Down keys turn the page as a click on "次" does.
#include "tests/viewer/ViewerFixture.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace viewer::test {
namespace {

using Calls = std::vector<std::string>;

const Qt::Key kKeys[] = {Qt::Key_Right, Qt::Key_PageDown};

std::string keyName(Qt::Key key) {
    return key == Qt::Key_Right ? "Right" : "PageDown";
}

// A tune page, a page that carries it on, a page with its own tune, then the wrap.
void writeAlbum(const AlbumFolder& folder) {
    folder.writeAlbum({{"", "1.mid", "1.wav", {"一"}},
                       {"", "true", "", {"二"}},
                       {"", "3.mid", "", {"三", "行"}}});
}

// The album window shown and active, so its shortcuts can take keys.
void activate(ALBUM& album) {
    album.show();
    album.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&album));
}

void press(Qt::Key key, bool repeat = false) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::simulateEvent(focus, true, key, Qt::NoModifier, QString(), repeat);
}

void release(Qt::Key key) {
    QTest::simulateEvent(QApplication::focusWidget(), false, key, Qt::NoModifier, QString(), false);
}

TEST(PageKeys, EachKeySendsTheCommandsOfAClickOnNextInTheSameOrder) {
    AlbumFolder folder;
    writeAlbum(folder);
    // What the clicks send: the reference, written out once.
    const std::string sozai = folder.sozai();
    const std::vector<Calls> clicked = {
        {kSoundOff},                                                 // onto the "true" page
        {kSoundOff, kStop, kClose, openTune(sozai, "3.mid"), kPlay}, // onto a tune page
        {kStop, kClose, kSoundOff, openTune(sozai, "1.mid"), kPlay}, // the wrap
    };
    {
        ViewerRun run(folder.dir());
        run.take();
        for (const Calls& step : clicked) {
            run.clickNext();
            EXPECT_EQ(run.take(), step);
        }
    }
    for (Qt::Key key : kKeys) {
        for (const char* focused : {"Command1", "Command2", "Command3", "Command4"}) {
            SCOPED_TRACE(keyName(key) + " with the focus on " + focused);
            ViewerRun run(folder.dir());
            activate(run.album());
            run.album().findChild<QWidget*>(focused)->setFocus();
            ASSERT_TRUE(run.album().findChild<QWidget*>(focused)->hasFocus());
            run.take();
            for (std::size_t i = 0; i < clicked.size(); ++i) {
                press(key);
                release(key);
                EXPECT_EQ(run.take(), clicked[i]) << "press " << i + 1;
                EXPECT_EQ(run.album().state().curPage, i + 2 > 3 ? 1 : int(i + 2));
            }
            EXPECT_TRUE(run.album().findChild<QWidget*>(focused)->hasFocus());
        }
    }
}

TEST(PageKeys, AHeldKeyTurnsOnePage) {
    AlbumFolder folder;
    writeAlbum(folder);
    for (Qt::Key key : kKeys) {
        SCOPED_TRACE(keyName(key));
        ViewerRun run(folder.dir());
        activate(run.album());
        run.album().Command3->setFocus();
        run.take();
        press(key);
        for (int i = 0; i < 5; ++i)
            press(key, true); // the keyboard's auto-repeat
        release(key);
        EXPECT_EQ(run.album().state().curPage, 2);
        EXPECT_EQ(run.take(), Calls{kSoundOff});
        press(key); // pressed again: the next page
        release(key);
        EXPECT_EQ(run.album().state().curPage, 3);
    }
}

TEST(PageKeys, ThePageTextKeepsItsCursorKeysWhileItHasTheFocus) {
    AlbumFolder folder;
    writeAlbum(folder);
    ViewerRun run(folder.dir());
    activate(run.album());
    QPlainTextEdit* text = run.album().Text1;
    text->setFocus();
    ASSERT_TRUE(text->hasFocus());
    run.take();
    press(Qt::Key_Right);
    release(Qt::Key_Right);
    EXPECT_EQ(text->textCursor().position(), 1); // moved past "一"
    press(Qt::Key_PageDown);
    release(Qt::Key_PageDown);
    EXPECT_EQ(run.album().state().curPage, 1);
    EXPECT_TRUE(run.take().empty());

    // Leaving the text box gives the keys back to the window.
    run.album().Command1->setFocus();
    press(Qt::Key_Right);
    release(Qt::Key_Right);
    EXPECT_EQ(run.album().state().curPage, 2);
}

} // namespace
} // namespace viewer::test
