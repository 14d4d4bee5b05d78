// Pages in any order from the window: the context menu, its Alt keys, and the
// album built afterwards as if the pages had been typed in their new order.
#include "editor/PageList.h"
#include "samplemedia/SamplePhotos.h"
#include "samplemedia/SamplePictures.h"
#include "tests/editor/EditorFixture.h"
#include "tests/support/Pictures.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <functional>
#include <map>

namespace folvane::test {
namespace {

namespace fs = std::filesystem;
using testsupport::namesIn;
using testsupport::readFile;
using testsupport::writeFile;

class PageOrder : public EditorTest {
  protected:
    // The fixture writes root()/tool/album as a minimal shell script before any build. It also
    // replaces the window's program end with a counter, so a build that would end the program only
    // increments ended.
    void SetUp() override {
        EditorTest::SetUp();
        fs::create_directory(root() / "tool");
        writeFile(root() / "tool" / "album", "#!/bin/sh\n");
        window->setProgramEnd([this] { ++ended; });
    }
    // Each media file's content names the file itself, so the sozai comparisons can tell which
    // source file ended up under which album name.
    QString media(const std::string& name) const {
        const fs::path file = root() / fs::u8path(name);
        writeFile(file, "bytes of " + name);
        return QString::fromStdString(file.string());
    }
    // A key pressed while the page text has the focus, as when typing.
    void key(QKeyCombination keys) const {
        // The window is activated and the focus put on Text4 first, so the Alt shortcuts reach the
        // window as they would while the user is typing.
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        box("Text4")->setFocus();
        QTest::keyClick(box("Text4"), keys.key(), keys.keyboardModifiers());
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> pages;
        // The walk runs from page 1 and stops at the first record equal to a default PageRecord,
        // or at kMaxEditorPage.
        for (int p = 1; p <= core::kMaxEditorPage && !(state().table[p] == core::PageRecord{}); ++p)
            pages.push_back(state().table[p].text);
        return pages;
    }
    // The album folder that a build writes under root(), holding data.pgb and the sozai folder.
    fs::path album() const { return root() / fs::u8path("ｱﾙﾊﾞﾑ"); }
    std::map<std::string, std::string> sozai() const {
        std::map<std::string, std::string> files;
        for (const std::string& name : namesIn(album() / "sozai"))
            files[name] = readFile(album() / "sozai" / name);
        return files;
    }
    // Pages A, B, C with a picture, a tune and a sound each, page C shown.
    void composeThree() {
        for (const char* page : {"A", "B", "C"}) {
            const std::string p(page);
            fill(media(p + ".jpg"), media(p + ".mid"), media(p + ".wav"),
                 QString::fromStdString(p));
            // next() is called only after A and B, so C is the page left shown.
            if (p != "C") next();
        }
    }
    int ended = 0;
};

TEST_F(PageOrder, TheMenuOffersEachChangeWithItsKeys) {
    auto* menu = window->findChild<QMenu*>(QStringLiteral("pageMenu"));
    ASSERT_NE(menu, nullptr);
    QStringList shown;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator()) shown << action->text() + u' ' + action->shortcut().toString();
    EXPECT_EQ(shown, (QStringList{"ページを挿入 Alt+Ins", "ページを削除 Alt+Del",
                                  "ページを前へ移動 Alt+PgUp", "ページを後ろへ移動 Alt+PgDown",
                                  "ページ一覧… Alt+L", "写真をまとめて追加… Alt+P",
                                  "ページ操作を元に戻す "}));
}

TEST_F(PageOrder, KeysInsertMoveAndRemovePagesKeepingWhatEachHolds) {
    // Insert adds an empty page before the shown page 3 and shows it. PageUp then moves it to page
    // 2, and the label follows.
    composeThree();
    key(Qt::ALT | Qt::Key_Insert); // before C
    EXPECT_EQ(texts(), (std::vector<std::string>{"A", "B", "", "C"}));
    EXPECT_EQ(state().curPage, 3);
    EXPECT_TRUE(text("Text4").isEmpty());
    type("Text4", QStringLiteral("new"));
    key(Qt::ALT | Qt::Key_PageUp);
    EXPECT_EQ(texts(), (std::vector<std::string>{"A", "new", "B", "C"}));
    EXPECT_EQ(state().curPage, 2);
    EXPECT_EQ(label("Label4")->text(), QStringLiteral("2 ページ編集"));
    // Answers are consumed in order: false for the first deletion question and true for the
    // second.
    messages.answers = {false, true};
    key(Qt::ALT | Qt::Key_Delete); // answered Cancel
    EXPECT_EQ(texts().size(), 4u);
    ASSERT_EQ(messages.questions.size(), 1u);
    EXPECT_TRUE(messages.questions[0].startsWith(QStringLiteral("2 ページを削除しますか？")));
    EXPECT_TRUE(messages.questions[0].contains(QStringLiteral("テキスト：new")));
    key(Qt::ALT | Qt::Key_Delete); // answered OK
    EXPECT_EQ(texts(), (std::vector<std::string>{"A", "B", "C"}));
    // After page 2 is deleted, the page now at 2 ("B") is shown.
    EXPECT_EQ(text("Text4"), QStringLiteral("B"));
}

TEST_F(PageOrder, ThePageShownMovesWithItsBoxesAndNotBeyondTheEnds) {
    composeThree();
    // A move past either end leaves curPage unchanged.
    act("movePageLater"); // C is the last page
    EXPECT_EQ(state().curPage, 3);
    back();
    back();
    act("movePageEarlier"); // A is the first
    EXPECT_EQ(state().curPage, 1);
    // The text typed on page 1 travels with it to page 2, so it is stored before the move happens.
    type("Text4", QStringLiteral("A changed"));
    act("movePageLater");
    EXPECT_EQ(texts(), (std::vector<std::string>{"B", "A changed", "C"}));
    EXPECT_EQ(text("Text4"), QStringLiteral("A changed"));
}

TEST_F(PageOrder, TheHundredPageLimitIsToldAndNothingMoves) {
    // The loop fills pages 1 to 99, and page 100 is typed after it. Going back to page 99 and
    // inserting is refused with a message, leaving 100 pages and page 99 shown.
    for (int p = 1; p < core::kMaxEditorPage; ++p) {
        type("Text4", QString::number(p));
        next();
    }
    type("Text4", QStringLiteral("100"));
    back();
    act("insertPage");
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].contains(QStringLiteral("100 ページまで")));
    EXPECT_EQ(texts().size(), 100u);
    EXPECT_EQ(text("Text4"), QStringLiteral("99"));
}

TEST_F(PageOrder, ThePageListShowsEachPageAndTheTuneHeardAfterAMove) {
    fill("", media("x.mid"), "", QStringLiteral("一行目\n二行目"));
    next();
    // Page 2's tune field is "true". Its list entry reports the tune heard as x.mid, carried over
    // from page 1.
    fill("", "true", media("b.wav"), QStringLiteral("carried"));
    next();
    fill("", media("y.mid"), "", QStringLiteral("three"));
    act("pageList");
    auto* pageList = window->findChild<QDialog*>(QStringLiteral("pageList"));
    ASSERT_NE(pageList, nullptr);
    auto* list = pageList->findChild<QListWidget*>(QStringLiteral("pages"));
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(),
              QStringLiteral("1 ページ　一行目\n曲：x.mid　音：なし\n聞こえる曲：x.mid"));
    EXPECT_EQ(list->item(1)->text(),
              QStringLiteral("2 ページ　carried\n曲：true　音：b.wav\n聞こえる曲：x.mid"));
    EXPECT_EQ(list->currentRow(), 2);

    // Page 2 dragged after page 3: it keeps the tune it played, which no
    // longer plays before it, so its marker becomes that tune.
    list->model()->moveRow(QModelIndex(), 1, QModelIndex(), 3);
    QApplication::processEvents();
    EXPECT_EQ(texts(), (std::vector<std::string>{"一行目\r\n二行目", "three", "carried"}));
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(),
              QStringLiteral("3 ページ　carried\n曲：x.mid　音：b.wav\n聞こえる曲：x.mid"));
    // The shown page follows its content: "three" moved from 3 to 2, and curPage moved with it.
    EXPECT_EQ(state().curPage, 2); // page "three", shown before the move, is shown still
    EXPECT_EQ(text("Text4"), QStringLiteral("three"));

    messages.answers = {true};
    list->setCurrentRow(0);
    // Delete in the list on row 0 asks once, is answered true, and removes page 1 from both the
    // table and the list.
    QTest::keyClick(pageList, Qt::Key_Delete);
    ASSERT_EQ(messages.questions.size(), 1u);
    EXPECT_TRUE(messages.questions[0].startsWith(QStringLiteral("1 ページを削除しますか？")));
    EXPECT_EQ(texts(), (std::vector<std::string>{"three", "carried"}));
    EXPECT_EQ(list->count(), 2);

    // A double click hides the list and shows the clicked page.
    emit list->itemDoubleClicked(list->item(1));
    EXPECT_FALSE(pageList->isVisible());
    EXPECT_EQ(state().curPage, 2);
    EXPECT_EQ(text("Text4"), QStringLiteral("carried"));
}

// The thumbnails come from the phone pictures' loader: every format stands
// upright (red on top) once the list has filled in; a broken picture keeps the
// grey square.
TEST_F(PageOrder, ThePageListShowsPhonePicturesUpright) {
    using namespace samplemedia;
    const QImage halves = halvesPicture({64, 32}); // turned: stored on its side
    struct Case {
        const char* name;
        std::function<bool(const fs::path&)> write;
        bool shown;
    } cases[] = {
        {"IMG_1.HEIC", [&](const fs::path& f) { return writeHeif(f, halves, {.orientation = 6}); },
         true},
        {"IMG_2.avif",
         [&](const fs::path& f) { return writeHeif(f, halves, {.av1 = true, .orientation = 6}); },
         true},
        {"shot.png", [&](const fs::path& f) { return writePng(f, halves, 6); }, true},
        {"shot.webp",
         [&](const fs::path& f) { return writeWebp(f, {halves}, {.exifOrientation = 6}); }, true},
        {"cut.heic",
         [&](const fs::path& f) {
             const fs::path whole = root() / "whole.heic";
             if (!writeHeif(whole, halves, {.orientation = 6})) return false;
             const std::string bytes = readFile(whole);
             writeFile(f, bytes.substr(0, bytes.size() / 2));
             return true;
         },
         false},
    };
    for (const Case& c : cases) {
        const fs::path file = root() / c.name;
        ASSERT_TRUE(c.write(file)) << c.name;
        // Each picture gets its own page named after the file. The next() after the last one
        // leaves an extra empty page, which is why the row count later adds one.
        fill(QString::fromStdString(file.string()), "", "", QString::fromUtf8(c.name));
        next();
    }
    act("pageList");
    // The list is opened a second time while the first set of thumbnails is still being loaded.
    // The rows must still be complete at once.
    act("pageList"); // shown anew while the first thumbnails are on their way
    auto* pageList = window->findChild<PageList*>(QStringLiteral("pageList"));
    ASSERT_NE(pageList, nullptr);
    auto* list = pageList->findChild<QListWidget*>(QStringLiteral("pages"));
    // The rows are there at once; the thumbnails follow.
    ASSERT_EQ(list->count(), int(std::size(cases)) + 1); // and the empty page shown
    // The check polls for up to 20 seconds until the list reports that it is no longer filling
    // thumbnails.
    QTRY_VERIFY_WITH_TIMEOUT(!pageList->fillingThumbnails(), 20000);
    for (int row = 0; row < int(std::size(cases)); ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.name);
        const QIcon icon = list->item(row)->icon();
        // The thumbnail is read at the icon's first available size.
        const QImage shown = icon.pixmap(icon.availableSizes().value(0)).toImage();
        if (!c.shown) {
            EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2),
                      QColor(128, 128, 128));
            continue;
        }
        // The stored 64x32 picture comes out as 32x64 after turning. Since it is smaller than the
        // thumbnail size, it is not enlarged.
        EXPECT_EQ(shown.size(), QSize(32, 64)); // upright, and never enlarged
        // Pixel (16,8) lies in the top half and (16,56) in the bottom half, so red must be above
        // blue.
        EXPECT_TRUE(testsupport::near(shown.pixelColor(16, 8), kRed));
        EXPECT_TRUE(testsupport::near(shown.pixelColor(16, 56), kBlue));
    }
}

TEST_F(PageOrder, AReversedAlbumIsBuiltAsIfTypedInItsNewOrderAndLosesNoFile) {
    composeThree();
    messages.answers = {true};
    // The first build consumes the single true answer, and the program end counter becomes 1.
    build();
    ASSERT_EQ(ended, 1);
    const std::map<std::string, std::string> before = sozai();
    const std::string pgbBefore = readFile(album() / "data.pgb");

    // Opened again: every media file is now the album's own copy in "sozai",
    // whose names the reversal hands from page to page.
    messages = CapturedMessages{};
    messages.askAnswers = {true};
    open();
    // The counter is installed again after open(), so the second build is counted too.
    window->setProgramEnd([this] { ++ended; });
    act("movePageLater");
    // After opening, page A is moved later twice to become the last page. Going back twice and
    // moving B later then gives C B A.
    act("movePageLater"); // B C A
    back();
    back();
    act("movePageLater"); // C B A
    EXPECT_EQ(texts(), (std::vector<std::string>{"C", "B", "A"}));
    next();
    next();
    build();
    ASSERT_EQ(ended, 2) << (messages.messages.empty() ? "" : messages.messages[0].toStdString());

    std::map<std::string, std::string> expected;
    // New page 1 takes old page 3's files under new names, for example "1.jpg" gets what "3.jpg"
    // held, page 2 keeps its own, and page 3 gets page 1's.
    for (const auto& [to, from] :
         std::vector<std::pair<char, char>>{{'1', '3'}, {'2', '2'}, {'3', '1'}})
        for (const char* ending : {".jpg", ".mid", ".wav"})
            expected[std::string(1, to) + ending] = before.at(std::string(1, from) + ending);
    EXPECT_EQ(sozai(), expected);
    EXPECT_EQ(expected.at("1.jpg"), "bytes of C.jpg");
    const std::string pgb = readFile(album() / "data.pgb");
    // Each page writes five CRLF lines: picture, tune, sound, "1" and then its text, in the new
    // page order.
    EXPECT_EQ(pgb, "1.jpg\r\n1.mid\r\n1.wav\r\n1\r\nC\r\n2.jpg\r\n2.mid\r\n2.wav\r\n1\r\nB\r\n"
                   "3.jpg\r\n3.mid\r\n3.wav\r\n1\r\nA\r\n");
    // The first build ended with page C, which confirms the order really changed between the two
    // builds.
    EXPECT_EQ(pgbBefore.substr(pgbBefore.size() - 3), "C\r\n");
}

} // namespace
} // namespace folvane::test
