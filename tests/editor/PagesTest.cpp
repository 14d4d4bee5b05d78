// Storing pages, moving between them, and repeating the last stored media.
#include "tests/editor/EditorFixture.h"
#include "widgets/PictureBox.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QTextBlock>
#include <functional>

namespace folvane::test {
namespace {

// The four box contents as the page table stores them: Text1 is the picture, Text2 the tune, Text3
// the sound and Text4 the text.
struct Boxes {
    QString image, music, sound, text; // text with CR LF between lines
};

// Builds the stored row in field order: image, music, sound, text, then the line count, which is
// kept as a string.
core::PageRecord stored(const char* image, const char* music, const char* sound, const char* text,
                        const char* lineCount) {
    return {image, music, sound, text, lineCount};
}

class Pages : public EditorTest {
  protected:
    // Boxes are written in stored form, so the text's CR LF is turned into LF before typing; the
    // box stores it back as CR LF.
    void fill(const Boxes& boxes) {
        type("Text1", boxes.image);
        type("Text2", boxes.music);
        type("Text3", boxes.sound);
        type("Text4", QString(boxes.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
    Boxes shown() const { return {text("Text1"), text("Text2"), text("Text3"), text("Text4")}; }
    // Text4 is compared against the CR LF form: the "going back" case expects the stored text with
    // CR LF shown again.
    void expectShown(const Boxes& b) const {
        EXPECT_EQ(text("Text1"), b.image);
        EXPECT_EQ(text("Text2"), b.music);
        EXPECT_EQ(text("Text3"), b.sound);
        EXPECT_EQ(text("Text4"), b.text);
    }
    // Checks both the editor state and the label, which must read "<page> ページエ集" for the same
    // page.
    void expectPage(int page) const {
        EXPECT_EQ(state().curPage, page);
        EXPECT_EQ(label("Label4")->text(), QString::number(page) + QStringLiteral(" ページ編集"));
    }
};

// Only the rows listed are checked; every other row of the table is left unchecked.
struct NavigationCase {
    const char* name;
    std::function<void()> steps;
    int page;                                           // shown afterwards
    Boxes boxes;                                        // shown afterwards
    std::vector<std::pair<int, core::PageRecord>> rows; // stored afterwards
};

TEST_F(Pages, NavigationStoresAndShowsPages) {
    const NavigationCase cases[] = {
        {"only text leaves forwards",
         [&] {
             // Text alone gives a line count of "1", and row 101 stays empty because the page
             // stored has no picture, tune or sound.
             fill({"", "", "", "夏"});
             next();
         },
         2,
         {},
         {{1, stored("", "", "", "夏", "1")}, {101, stored("", "", "", "", "")}}},
        {"two lines count 2",
         [&] {
             // The count is the number of line breaks plus one: one CR LF gives "2".
             fill({"", "", "", "夏\r\n海"});
             next();
         },
         2,
         {},
         {{1, stored("", "", "", "夏\r\n海", "2")}}},
        {"a trailing break counts one more",
         [&] {
             // Two CR LF give "3", even though the third line is empty.
             fill({"", "", "", "夏\r\n海\r\n"});
             next();
         },
         2,
         {},
         {{1, stored("", "", "", "夏\r\n海\r\n", "3")}}},
        {"going back shows the stored page",
         [&] {
             // Page 1 is stored with all its media. The back from page 2 then stores page 2, whose
             // media are empty, so row 101 ends up empty and no longer holds page 1's media.
             fill({"/p/a.bmp", "/t/a.mid", "/s/a.wav", "夏\r\n海\r\n"});
             next();
             fill({"", "", "", "二"});
             back();
         },
         1,
         {"/p/a.bmp", "/t/a.mid", "/s/a.wav", "夏\r\n海\r\n"},
         {{2, stored("", "", "", "二", "1")}, {101, stored("", "", "", "", "")}}},
        {"back on page 1 stores it, even empty, and stays",
         [&] { back(); },
         1,
         {},
         {{1, stored("", "", "", "", "1")}}},
        {"back on page 1 keeps the boxes",
         [&] {
             // Back on page 1 stores the boxes but leaves them showing.
             fill({"", "/t/a.mid", "", "x"});
             back();
         },
         1,
         {"", "/t/a.mid", "", "x"},
         {{1, stored("", "/t/a.mid", "", "x", "1")}}},
        {"back from an empty page stores it empty",
         [&] {
             // The next from page 1 leaves page 2 empty on screen, and the back then stores that
             // empty page 2 with a count of "1".
             fill({"", "", "", "x"});
             next();
             back();
         },
         1,
         {"", "", "", "x"},
         // Two empty music fields are equal: the marker.
         {{2, stored("", "true", "", "", "1")}}},
        {"an empty page is not left forwards",
         [&] { next(); },
         1,
         {},
         {{1, stored("", "", "", "", "")}}},
        {"forwards onto a stored page shows it again",
         [&] {
             // Page 2 is stored by the back. The next from page 1 then shows that stored record
             // again instead of empty boxes.
             fill({"", "", "", "a"});
             next();
             fill({"", "", "/s/b.wav", "b"});
             back();
             next();
         },
         2,
         {"", "true", "/s/b.wav", "b"}, // no tune on either page: the marker
         {}},
        {"the same tune as the page before shows true",
         [&] {
             // Page 3 repeats page 2's tune, so it is stored with the marker. The back from the
             // empty page 4 stores that page empty, which empties row 101.
             fill({"", "/t/a.mid", "", "1"});
             next();
             fill({"", "/t/b.mid", "", "2"});
             next();
             fill({"", "/t/b.mid", "", "3"});
             next();
             back();
         },
         3,
         {"", "true", "", "3"},
         {{3, stored("", "true", "", "3", "1")}, {101, stored("", "", "", "", "")}}},
    };
    // open() gives each case a fresh editor, so no case sees rows or boxes left by another.
    for (const NavigationCase& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        c.steps();
        expectPage(c.page);
        expectShown(c.boxes);
        for (const auto& [row, record] : c.rows)
            EXPECT_EQ(state().table[row], record) << "row " << row;
    }
}

TEST_F(Pages, BoxShowsTheStoredLinesTheUserTyped) {
    // Typed with LF and a trailing break, the text round-trips through the table. The box then
    // shows three blocks, the last one empty, and the count is "3".
    type("Text4", QStringLiteral("夏\n海\n"));
    next();
    back();
    EXPECT_EQ(box("Text4")->toPlainText(), QStringLiteral("夏\n海\n"));
    EXPECT_EQ(box("Text4")->blockCount(), 3);
    EXPECT_EQ(state().table[1].lineCount, "3");
}

// A key that types text, as an input method delivers it.
void typeKey(QWidget* target, const QString& text) {
    // Key code 0 carries only the text, so the box gets the characters without any key it would
    // act on.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
}

TEST_F(Pages, TypedLineBreaksAreStoredAsCrLf) {
    TextBox* text4 = box("Text4");
    typeKey(text4, QStringLiteral("夏"));
    QTest::keyClick(text4, Qt::Key_Return);
    typeKey(text4, QStringLiteral("海"));
    // Shift+Return puts a line separator inside the same block instead of starting a new block.
    // The stored text still has a CR LF there.
    QTest::keyClick(text4, Qt::Key_Return, Qt::ShiftModifier); // a line separator inside
    typeKey(text4, QStringLiteral("空"));
    // Makes sure the separator really is in the document, so the check below covers its conversion
    // as well as a plain block break.
    ASSERT_TRUE(text4->document()->toRawText().contains(QChar::LineSeparator));
    next();
    EXPECT_EQ(state().table[1].text, "夏\r\n海\r\n空");
    EXPECT_EQ(state().table[1].lineCount, "3");
}

// A line longer than the box lays out, between two short ones: shown as two
// pieces, one line whatever is edited.
class LongLine : public Pages {
  protected:
    // The line is exactly 5000 digits, repeating 0 to 9. head is what the box lays out as one
    // block, and tail is the rest.
    void SetUp() override {
        Pages::SetUp();
        for (int i = 0; line.size() < 5000; ++i)
            line += std::to_string(i % 10);
        head = line.substr(0, kLongestShownLine);
        tail = line.substr(kLongestShownLine);
    }
    TextBox* shownWithLongLine() {
        TextBox* text4 = box("Text4");
        // Set in stored form, the box shows 上, head, tail and 下 as blocks 0 to 3.
        text4->setText(QString::fromStdString("上\r\n" + line + "\r\n下"));
        text4->setFocus();
        return text4;
    }
    // The document position of a block's first character. One position before it is the end of the
    // previous block.
    static int blockStart(TextBox* box, int block) {
        return box->document()->findBlockByNumber(block).position();
    }
    static void cursorAt(TextBox* box, int position) {
        QTextCursor cursor = box->textCursor();
        cursor.setPosition(position);
        box->setTextCursor(cursor);
    }
    std::string line, head, tail;
};

TEST_F(LongLine, IsStoredWholeHoweverTheBoxIsEdited) {
    auto key = [](TextBox* box, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(box, k, m);
    };
    auto letter = [](TextBox* box) { typeKey(box, QStringLiteral("x")); };
    struct Case {
        const char* name;
        std::function<void(TextBox*)> edit;
        std::string stored;
    } cases[] = {
        {"a letter typed in another line",
         [&](TextBox* b) {
             // One past the start of block 3 is just after 下.
             cursorAt(b, blockStart(b, 3) + 1);
             letter(b);
         },
         "上\r\n" + line + "\r\n下x"},
        {"a line break typed in another line",
         [&](TextBox* b) {
             cursorAt(b, 1);
             key(b, Qt::Key_Return);
         },
         "上\r\n\r\n" + line + "\r\n下"},
        {"a letter typed inside the long line",
         [&](TextBox* b) {
             // Ten characters into the tail block, so the letter lands ten characters past head
             // within the one stored line.
             cursorAt(b, blockStart(b, 2) + 10);
             letter(b);
         },
         "上\r\n" + head + tail.substr(0, 10) + "x" + tail.substr(10) + "\r\n下"},
        {"a letter typed where a piece starts",
         [&](TextBox* b) {
             // At the start of the tail piece the letter joins the line instead of starting a new
             // one.
             cursorAt(b, blockStart(b, 2));
             letter(b);
         },
         "上\r\n" + head + "x" + tail + "\r\n下"},
        {"Enter where a piece starts makes a new line",
         [&](TextBox* b) {
             cursorAt(b, blockStart(b, 2));
             key(b, Qt::Key_Return);
         },
         "上\r\n" + head + "\r\n" + tail + "\r\n下"},
        {"Enter where a piece ends makes the same new line",
         [&](TextBox* b) {
             // The end of the head block gives the same break as the start of the tail block: the
             // two pieces are one line.
             cursorAt(b, blockStart(b, 2) - 1);
             key(b, Qt::Key_Return);
         },
         "上\r\n" + head + "\r\n" + tail + "\r\n下"},
        {"Enter inside a piece",
         [&](TextBox* b) {
             // Block 1 is head, so five characters in splits the line itself after its fifth
             // digit.
             cursorAt(b, blockStart(b, 1) + 5);
             key(b, Qt::Key_Return);
         },
         "上\r\n" + line.substr(0, 5) + "\r\n" + line.substr(5) + "\r\n下"},
        {"Enter undone",
         [&](TextBox* b) {
             cursorAt(b, blockStart(b, 2));
             key(b, Qt::Key_Return);
             key(b, Qt::Key_Z, Qt::ControlModifier);
         },
         "上\r\n" + line + "\r\n下"},
        {"two pieces joined, and that undone",
         [&](TextBox* b) {
             // A backspace at the tail's start joins the pieces, and the undo splits them again.
             // The letter typed after 下 then shows that the pieces are still stored as one line.
             cursorAt(b, blockStart(b, 2));
             key(b, Qt::Key_Backspace);
             key(b, Qt::Key_Z, Qt::ControlModifier);
             cursorAt(b, blockStart(b, 3));
             letter(b);
         },
         "上\r\n" + line + "\r\nx下"},
        {"two lines pasted inside a piece",
         [&](TextBox* b) {
             // The pasted LF becomes a CR LF inside the tail, three characters past head.
             QGuiApplication::clipboard()->setText(QStringLiteral("p\nq"));
             cursorAt(b, blockStart(b, 2) + 3);
             key(b, Qt::Key_V, Qt::ControlModifier);
         },
         "上\r\n" + head + tail.substr(0, 3) + "p\r\nq" + tail.substr(3) + "\r\n下"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same text again, and the four-block check confirms the long
        // line is shown in two pieces.
        TextBox* text4 = shownWithLongLine();
        ASSERT_EQ(text4->blockCount(), 4);
        c.edit(text4);
        EXPECT_EQ(text4->text().toStdString(), c.stored);
    }
}

TEST_F(LongLine, ALetterTypedElsewhereStoresItWholeAndItIsCopiedWhole) {
    TextBox* text4 = shownWithLongLine();
    cursorAt(text4, blockStart(text4, 3) + 1);
    typeKey(text4, QStringLiteral("x"));
    next();
    EXPECT_EQ(state().table[1].text, "上\r\n" + line + "\r\n下x");
    // The long line counts once: 上, the line and 下x give "3".
    EXPECT_EQ(state().table[1].lineCount, "3");
    back();
    // Copied, the line is one line too.
    QTextCursor selection = text4->textCursor();
    // The selection runs from the start of head to the end of tail. The copy must give the digits
    // with no line break where the pieces meet.
    selection.setPosition(blockStart(text4, 1));
    selection.setPosition(blockStart(text4, 3) - 1, QTextCursor::KeepAnchor);
    text4->setTextCursor(selection);
    QTest::keyClick(text4, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), line);
}

TEST_F(Pages, LastStoredRowHoldsTheBoxesBeforeMarking) {
    type("Text2", QStringLiteral("/t/a.mid"));
    next();
    type("Text2", QStringLiteral("/t/a.mid"));
    next();
    // The second page repeats the tune and is stored as the marker, but row 101 keeps the real
    // path from the boxes.
    EXPECT_EQ(state().table[2].music, "true");
    EXPECT_EQ(state().table[101].music, "/t/a.mid");
}

TEST_F(Pages, NextOnPage100StoresItAndStays) {
    // Stores pages 1 to 99 with their numbers as text, which leaves page 100 showing.
    for (int page = 1; page < 100; ++page) {
        type("Text4", QString::number(page));
        next();
    }
    expectPage(100);
    fill({"/p/last.bmp", "", "", "last"});
    // On page 100 the next still stores the page, and its picture reaches row 101, but the editor
    // stays on page 100.
    next();
    expectPage(100);
    EXPECT_EQ(text("Text4"), QStringLiteral("last"));
    EXPECT_EQ(state().table[100].text, "last");
    EXPECT_EQ(state().table[99].text, "99");
    EXPECT_EQ(state().table[101].image, "/p/last.bmp");
}

TEST_F(Pages, PageTurnDuringARecordingStoresTheRecordedName) {
    dialog.answers = {QStringLiteral("/r/new.wav")};
    click("Command8");
    type("Text4", QStringLiteral("x"));
    next();
    // The name the dialog answered is what the page turn stores, both in row 1 and in row 101.
    EXPECT_EQ(state().table[1].sound, "/r/new.wav");
    EXPECT_EQ(state().table[101].sound, "/r/new.wav");
}

TEST_F(Pages, LabelDoubleClickBeforeAnyStoreEmptiesTheBox) {
    fill({"/p/a.bmp", "/t/a.mid", "/s/a.wav", "text"});
    calls();
    // Each double click empties its media box while no page has been stored yet, and the page text
    // is left as typed.
    for (const char* name : {"Label1", "Label2", "Label3"})
        doubleClick(name);
    expectShown({"", "", "", "text"});
    EXPECT_TRUE(calls().empty()); // stops nothing, starts nothing
    EXPECT_EQ(state().table[1], core::PageRecord{});
}

TEST_F(Pages, LabelDoubleClickRepeatsTheMarkerOnceAShownTrueWasStored) {
    fill({"", "/t/a.mid", "", "1"});
    next();
    fill({"", "/t/a.mid", "", "2"});
    next();
    // Back on page 2, which was stored with the marker because it repeats page 1's tune.
    back(); // page 2 shows "true"
    ASSERT_EQ(text("Text2"), QStringLiteral("true"));
    // The next stores page 2 again with "true" shown in its tune box.
    next(); // and stores it
    doubleClick("Label2");
    EXPECT_EQ(text("Text2"), QStringLiteral("true"));
}

TEST_F(Pages, LabelDoubleClickRepeatsThePictureWithItsPreview) {
    // Writes a real 64 by 48 BMP so that the preview has a picture to show.
    const std::string picture = (root() / "a.bmp").string();
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(QString::fromStdString(picture), "BMP"));
    fill({QString::fromStdString(picture), "", "/s/a.wav", "1"});
    next();
    auto* image1 = control<widgets::PictureBox>("Image1");
    ASSERT_FALSE(image1->hasPicture());

    QTest::mouseClick(label("Label1"), Qt::LeftButton); // a single click does nothing
    EXPECT_TRUE(text("Text1").isEmpty());
    // The double clicks copy the picture and sound from the last stored page, and the preview
    // loads the picture.
    doubleClick("Label1");
    doubleClick("Label3");
    EXPECT_EQ(text("Text1"), QString::fromStdString(picture));
    EXPECT_EQ(text("Text3"), QStringLiteral("/s/a.wav"));
    EXPECT_TRUE(image1->hasPicture());
    EXPECT_FLOAT_EQ(image1->twipsWidth(), 3495);
    // Repeating media fills only the boxes: row 2 stays empty until the page is stored.
    EXPECT_EQ(state().table[2], core::PageRecord{});
}

} // namespace
} // namespace folvane::test
