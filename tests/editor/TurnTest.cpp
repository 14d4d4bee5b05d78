// Turning a picture in the editor: the preview and the page list show the turn
// at once, the turn lasts through a kill and into the album, a built album
// turns further, and the user's own file is never written.
#include "core/AlbumLayout.h"
#include "editor/DraftStore.h"
#include "editor/PageList.h"
#include "samplemedia/GifFile.h"
#include "tests/editor/EditorFixture.h"
#include "tests/support/QuarterPicture.h"
#include "widgets/PictureBox.h"
#include "widgets/PictureLoader.h"

#include <QApplication>
#include <QListWidget>
#include <QMenu>

namespace folvane::test {
namespace {

namespace fs = std::filesystem;
using testsupport::jpegScan;
using testsupport::quarters;
using testsupport::readFile;
using testsupport::writeFile;

// Each channel may differ by up to 30, which absorbs JPEG loss and the scaling done by the preview
// and thumbnails.
bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 30 && std::abs(a.green() - b.green()) <= 30 &&
           std::abs(a.blue() - b.blue()) <= 30;
}

// The colours at the middles of the quarters of an image: top left, top right,
// bottom right, bottom left, clockwise.
std::vector<QColor> corners(const QImage& image) {
    // For a 96x64 picture the samples are taken at (24,16), (72,16), (72,48) and (24,48).
    const int w = image.width(), h = image.height();
    return {image.pixelColor(w / 4, h / 4), image.pixelColor(3 * w / 4, h / 4),
            image.pixelColor(3 * w / 4, 3 * h / 4), image.pixelColor(w / 4, 3 * h / 4)};
}

// Whether image shows the quarters picture turned clockwise by quarterTurns,
// landscape or portrait as the turn makes it.
::testing::AssertionResult showsTurned(const QImage& image, int quarterTurns) {
    // The turn count is reduced to 0..3, so -1 becomes 3. The pictures made here are wider than
    // tall, so an even turn must stay landscape and an odd turn must be portrait. With a turn of
    // 1, original quarter 0 (top left) must show at position 1 (top right).
    const int turns = ((quarterTurns % 4) + 4) % 4;
    if (image.isNull()) return ::testing::AssertionFailure() << "no picture";
    if ((image.width() > image.height()) != (turns % 2 == 0))
        return ::testing::AssertionFailure() << image.width() << "x" << image.height();
    const std::vector<QColor> shown = corners(image);
    for (int i = 0; i < 4; ++i)
        if (!near(shown[std::size_t((i + turns) % 4)],
                  testsupport::kQuarterColours[std::size_t(i)]))
            return ::testing::AssertionFailure()
                   << "quarter " << i << " shows "
                   << shown[std::size_t((i + turns) % 4)].name().toStdString();
    return ::testing::AssertionSuccess();
}

QImage viewerShows(const fs::path& file) {
    // The 1e6 by 1e6 bound is larger than any picture made in these tests.
    return widgets::loadPicture(QString::fromStdString(file.string()), QSizeF(1e6, 1e6)).image;
}

// Each build's program end is counted in ended instead of ending the process, so a test can build
// more than once.
class Turn : public EditorTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        // draftFolder is set before EditorTest::SetUp, so the window opened there already has a
        // draft store under root()/state. The window exists once SetUp returns, which is why
        // setProgramEnd can be called on it right after.
        draftFolder = root() / "state" / "folvane";
        EditorTest::SetUp();
        fs::create_directory(root() / "tool");
        writeFile(root() / "tool" / "album", "#!/bin/sh\n");
        fs::create_directory(root() / "media");
        window->setProgramEnd([this] { ++ended; });
    }
    // GIF names are written with writeGif. Other names go through QImage::save, which chooses the
    // format from the suffix.
    QString photo(const std::string& name, QSize size = {96, 64}) const {
        const fs::path file = root() / "media" / name;
        const QString path = QString::fromStdString(file.string());
        EXPECT_TRUE(name.ends_with(".gif") ? samplemedia::writeGif(path, quarters(size))
                                           : quarters(size).save(path));
        return path;
    }
    void choosePicture(const QString& path) {
        dialog.answers = {path};
        click("Command1");
    }
    QImage preview() const { return control<widgets::PictureBox>("Image1")->picture(); }
    // Gone without closing, as after a kill; then started again, answering
    // the questions.
    void crashAndRestart(std::deque<bool> answers) {
        window->draftStore()->flush();
        window.reset();
        messages = CapturedMessages{};
        messages.askAnswers = std::move(answers);
        open();
        window->setProgramEnd([this] { ++ended; });
    }
    // A key pressed while a box has the focus, as when typing.
    void key(const char* boxName, QKeyCombination keys) const {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        box(boxName)->setFocus();
        QTest::keyClick(box(boxName), keys.key(), keys.keyboardModifiers());
    }
    fs::path sozai() const { return core::mediaFolder(root().string()); }
    int ended = 0;
};

TEST_F(Turn, ThePreviewShowsEachTurnAtOnceAndFourGiveThePictureBack) {
    const QString file = photo("横.jpg");
    const std::string before = readFile(file.toStdString());
    choosePicture(file);
    ASSERT_TRUE(showsTurned(preview(), 0));
    // The frame is captured before turning, so the portrait preview after a turn can be checked to
    // fit inside it.
    const QRect frame = control("Frame1")->rect();

    act("turnRight");
    // No decoding to wait for: the turn is in the preview as the action ends.
    EXPECT_TRUE(showsTurned(preview(), 1));
    EXPECT_TRUE(frame.contains(control("Image1")->geometry())) << "fitted into the frame";
    act("turnRight");
    EXPECT_TRUE(showsTurned(preview(), 2));
    act("turnLeft");
    EXPECT_TRUE(showsTurned(preview(), 1));
    for (int i = 0; i < 3; ++i)
        act("turnRight");
    EXPECT_TRUE(showsTurned(preview(), 0));
    // A fourth right turn removes the picture's entry instead of storing a turn of 4.
    EXPECT_TRUE(state().turns.empty()) << "four turns give the picture back";

    // The keys reach the window from the page text, which keeps its own text.
    type("Text4", QStringLiteral("海"));
    // Ctrl+L from the page text turns the picture left to -1, that is 3. Ctrl+R from Text1 turns
    // it back to 0, and neither box gains text.
    key("Text4", Qt::CTRL | Qt::Key_L);
    EXPECT_TRUE(showsTurned(preview(), -1));
    key("Text1", Qt::CTRL | Qt::Key_R);
    EXPECT_TRUE(showsTurned(preview(), 0));
    EXPECT_EQ(text("Text4"), QStringLiteral("海"));
    EXPECT_EQ(text("Text1"), file);

    // Both context menus offer the turns.
    auto* pictureMenu = window->findChild<QMenu*>(QStringLiteral("pictureMenu"));
    ASSERT_NE(pictureMenu, nullptr);
    QStringList offered;
    for (const QAction* action : pictureMenu->actions())
        offered << action->text();
    EXPECT_EQ(offered, (QStringList{QStringLiteral("左に回転"), QStringLiteral("右に回転")}));
    // Emitting the request directly builds the Text1 context menu without a real right click. That
    // menu's last action must be the right turn.
    emit box("Text1")->customContextMenuRequested(QPoint(4, 4));
    auto* boxMenu = window->findChild<QMenu*>(QStringLiteral("pictureBoxMenu"));
    ASSERT_NE(boxMenu, nullptr);
    EXPECT_EQ(boxMenu->actions().last()->text(), QStringLiteral("右に回転"));
    boxMenu->close();
    // The user's picture file is byte for byte as it was before any turning.
    EXPECT_EQ(readFile(file.toStdString()), before);
}

// The undo takes back the inserted page but keeps the turn. After a kill and a restart that
// accepts the draft, the turn and the preview are back. The build then writes sozai/1.jpg turned
// once, while the source file stays unchanged.
TEST_F(Turn, ATurnLastsThroughAKillAndIsBuiltWhileTheUsersFileStaysAsItWas) {
    const QString file = photo("横.jpg");
    const std::string before = readFile(file.toStdString());
    choosePicture(file);
    writeFile(root() / "a.mid", "tune");
    type("Text2", QString::fromStdString((root() / "a.mid").string()));
    act("insertPage"); // a page operation, which the undo below takes back
    next();
    ASSERT_EQ(text("Text1"), file);
    act("turnRight");
    act("undoPages");
    // Row 2 is where insertPage put the page, and after the undo it is a default record again.
    EXPECT_TRUE(state().table[2] == core::PageRecord{}) << "the page operation is undone";
    EXPECT_EQ(core::turnOf(state().turns, file.toStdString()), 1) << "the undo keeps the turn";
    crashAndRestart({true});
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(core::turnOf(state().turns, file.toStdString()), 1);
    EXPECT_EQ(text("Text1"), file);
    EXPECT_TRUE(showsTurned(preview(), 1));

    build();
    ASSERT_EQ(ended, 1) << (messages.messages.empty() ? "" : messages.messages[0].toStdString());
    EXPECT_TRUE(showsTurned(viewerShows(sozai() / "1.jpg"), 1));
    EXPECT_EQ(jpegScan(readFile(sozai() / "1.jpg")), jpegScan(before));
    EXPECT_EQ(readFile(file.toStdString()), before);
}

// After a build, reopening the album puts the built copy sozai/1.jpg in Text1, shown already
// turned once. A further right turn brings it to 2 counted from the original. The copy on disk
// changes only with the second build.
TEST_F(Turn, AReopenedAlbumShowsItsTurnedPictureAndTurnsFurther) {
    const QString file = photo("横.jpg");
    const std::string before = readFile(file.toStdString());
    choosePicture(file);
    act("turnRight");
    build();
    ASSERT_EQ(ended, 1);
    const std::string builtOnce = readFile(sozai() / "1.jpg");

    window.reset();
    messages = CapturedMessages{};
    messages.askAnswers = {true}; // open the album
    open();
    window->setProgramEnd([this] { ++ended; });
    ASSERT_EQ(text("Text1"), QString::fromStdString((sozai() / "1.jpg").string()));
    EXPECT_TRUE(showsTurned(preview(), 1));
    act("turnRight");
    EXPECT_TRUE(showsTurned(preview(), 2));
    // Only the build replaces the copy of the earlier one.
    EXPECT_EQ(readFile(sozai() / "1.jpg"), builtOnce);
    build();
    ASSERT_EQ(ended, 2) << (messages.messages.empty() ? "" : messages.messages[0].toStdString());
    EXPECT_TRUE(showsTurned(viewerShows(sozai() / "1.jpg"), 2));
    EXPECT_EQ(jpegScan(readFile(sozai() / "1.jpg")), jpegScan(before));
    EXPECT_EQ(readFile(file.toStdString()), before);
}

// Pictures in three formats are placed on three pages. Once thumbnails have finished filling (up
// to 20 s), rows 0 and 2 are selected and Ctrl+R turns only those. The GIF on row 1 keeps turn 0.
TEST_F(Turn, ThePageListTurnsThePicturesOfEveryPageSelected) {
    const QString first = photo("一.jpg"), second = photo("二.gif"), third = photo("三.bmp");
    for (const QString& picture : {first, second, third}) {
        choosePicture(picture);
        next();
    }
    act("pageList");
    auto* pageList = window->findChild<PageList*>(QStringLiteral("pageList"));
    ASSERT_NE(pageList, nullptr);
    auto* list = pageList->findChild<QListWidget*>(QStringLiteral("pages"));
    QTRY_VERIFY_WITH_TIMEOUT(!pageList->fillingThumbnails(), 20000);
    auto thumbnail = [&](int row) {
        const QIcon icon = list->item(row)->icon();
        return icon.pixmap(icon.availableSizes().value(0)).toImage();
    };
    ASSERT_TRUE(showsTurned(thumbnail(0), 0));
    list->clearSelection();
    list->item(0)->setSelected(true);
    list->item(2)->setSelected(true);
    pageList->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pageList));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_R, Qt::ControlModifier);

    EXPECT_EQ(core::turnOf(state().turns, first.toStdString()), 1);
    EXPECT_EQ(core::turnOf(state().turns, second.toStdString()), 0);
    EXPECT_EQ(core::turnOf(state().turns, third.toStdString()), 1);
    // fillingThumbnails stays false, so the turned thumbnails come from the images already held,
    // without a new decode.
    EXPECT_FALSE(pageList->fillingThumbnails()) << "turned at once, nothing decoded again";
    EXPECT_TRUE(showsTurned(thumbnail(0), 1));
    EXPECT_TRUE(showsTurned(thumbnail(1), 0));
    EXPECT_TRUE(showsTurned(thumbnail(2), 1));

    // The context menu turns the other way.
    QAction* left = nullptr;
    for (QAction* action : list->actions())
        if (action->objectName() == QStringLiteral("turnLeft")) left = action;
    ASSERT_NE(left, nullptr);
    // Rows 0 and 2 are still selected, so the left turn takes both back to 0 and empties the
    // turns.
    left->trigger();
    EXPECT_TRUE(state().turns.empty());
    EXPECT_TRUE(showsTurned(thumbnail(2), 0));
}

// Each case leaves Text1 naming a file that cannot be turned. A right turn must then give one
// message with the cannot-turn text and the path, record no turn, and leave Text1 as it was.
TEST_F(Turn, APictureThatCannotBeTurnedIsToldAndLeftAsItWas) {
    struct Case {
        const char* name;
        std::function<QString()> make;
    } cases[] = {
        {"vanished",
         [&] {
             const QString file = photo("消えた.jpg");
             choosePicture(file);
             fs::remove(file.toStdString());
             return file;
         }},
        {"a JPEG cut before its pixels",
         [&] {
             const QString file = photo("切れた.jpg");
             const std::string bytes = readFile(file.toStdString());
             // Only the first 300 bytes of the JPEG are kept, so the file still starts as a JPEG
             // but has no pixel data.
             writeFile(file.toStdString(), bytes.substr(0, 300));
             choosePicture(file);
             return file;
         }},
        {"no picture at all",
         [&] {
             const fs::path file = root() / "media" / "文書.jpg";
             writeFile(file, "これは画像ではありません");
             choosePicture(QString::fromStdString(file.string()));
             return QString::fromStdString(file.string());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = c.make();
        // Messages are cleared after the case is built, so the count of one belongs to this case's
        // turn alone.
        messages = CapturedMessages{};
        act("turnRight");
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_TRUE(messages.messages[0].contains(QStringLiteral("回転できません")));
        EXPECT_TRUE(messages.messages[0].contains(file));
        EXPECT_TRUE(state().turns.empty());
        EXPECT_EQ(text("Text1"), file);
    }
}

} // namespace
} // namespace folvane::test
