// The editor window as laid out: places, sizes, colours, fonts, tab order.
#include "tests/editor/EditorFixture.h"
#include "widgets/Twips.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QTest>

namespace folvane::test {
namespace {

// One control's expected place and size in twips, with the text it should show at start; a null
// text means the text is not checked at all, while an empty string checks that the control starts
// empty.
struct Placed {
    const char* name;
    int left, top, width, height; // twips
    const char* text;
};

// The table walked by the first test; Frame1 carries a null text, so only its place, parent and
// visibility are checked.
const Placed kControls[] = {
    {"Label4", 2040, 360, 3135, 375, "1 ページ編集"},
    {"Label1", 240, 1080, 495, 255, "画像"},
    {"Text1", 240, 1320, 2655, 495, ""},
    {"Command1", 2880, 1320, 615, 495, "参考"},
    {"Label2", 240, 2160, 1215, 255, "MIDファイル"},
    {"Text2", 240, 2400, 2655, 495, ""},
    {"Command2", 2880, 2400, 615, 495, "参考"},
    {"Command4", 240, 3000, 1095, 375, "再生"},
    {"Command5", 1440, 3000, 1095, 375, "STOP"},
    {"Label3", 240, 3720, 1215, 255, "Wavファイル"},
    {"Text3", 240, 3960, 2655, 495, ""},
    {"Command3", 2880, 3960, 615, 495, "参考"},
    {"Command6", 240, 4560, 735, 375, "再生"},
    {"Command7", 1080, 4560, 735, 375, "STOP"},
    {"Command8", 2400, 4560, 1095, 375, "録音"},
    {"Text4", 3840, 1080, 3495, 2895, ""},
    {"Frame1", 3840, 4200, 3495, 2655, nullptr},
    {"Command11", 240, 5520, 1455, 375, "前のページ"},
    {"Command9", 2040, 5520, 1455, 375, "次のページ"},
    {"Command10", 240, 6360, 3255, 495, "アルバム作成"},
};

// Tries QLabel, QPushButton, then TextBox, in that order; any other widget type yields an empty
// QString.
QString shownText(QWidget* control) {
    if (auto* l = qobject_cast<QLabel*>(control)) return l->text();
    if (auto* b = qobject_cast<QPushButton*>(control)) return b->text();
    if (auto* t = dynamic_cast<TextBox*>(control)) return t->text();
    return {};
}

using WindowLayout = EditorTest;

// ASSERT_NE ends the whole test at the first missing control, and SCOPED_TRACE names the entry in
// every failure.
TEST_F(WindowLayout, EveryControlStandsAtItsPlaceWithItsStartingText) {
    for (const Placed& c : kControls) {
        SCOPED_TRACE(c.name);
        QWidget* control = this->control(c.name);
        ASSERT_NE(control, nullptr);
        // Requiring the window as direct parent makes geometry() window coordinates, so it can be
        // compared straight with the converted twips rectangle.
        EXPECT_EQ(control->parentWidget(), window.get());
        EXPECT_EQ(control->geometry(), widgets::twipsRect(c.left, c.top, c.width, c.height));
        EXPECT_TRUE(control->isVisible());
        if (c.text) {
            EXPECT_EQ(shownText(control), QString::fromUtf8(c.text));
        }
    }
    // Image1 is kept out of the table because its parent is Frame1, so its position is relative to
    // the frame's origin.
    QWidget* image1 = control("Image1");
    EXPECT_EQ(image1->parentWidget(), control("Frame1"));
    EXPECT_EQ(image1->pos(), QPoint(0, 0));
}

TEST_F(WindowLayout, WindowHasAFixedClientAreaAndACloseButtonOnly) {
    EXPECT_EQ(window->windowTitle(), "Folvane");
    EXPECT_EQ(window->size(), QSize(499, 465));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    // CustomizeWindowHint turns off Qt's default title-bar buttons, so only the hints set
    // explicitly appear; hence the close button is present and the minimise and maximise buttons
    // are not.
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
}

TEST_F(WindowLayout, WindowCarriesTheEditorsOwnIcon) {
    const QIcon icon = window->windowIcon();
    ASSERT_FALSE(icon.isNull());
    // allGray() rejects an icon whose 32 by 32 pixmap has no colour in it.
    EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
    EXPECT_FALSE(icon.pixmap(32, 32).toImage().allGray());
}

// The family is compared through QFontInfo, i.e. the face actually resolved on this system rather
// than the name requested; bold and italic default to false.
struct FontCase {
    const char* name;
    const char* family; // the face the substitution resolves to
    qreal points;
    bool bold = false;
    bool italic = false;
};

TEST_F(WindowLayout, FontsResolveToTheJapaneseFacesAtTheirSizes) {
    const FontCase cases[] = {
        {"Label4", "IPAPGothic", 14.25, true, true},
        {"Label1", "IPAPGothic", 11.25},
        {"Label2", "IPAPGothic", 11.25},
        {"Label3", "IPAPGothic", 11.25},
        {"Text1", "IPAPGothic", 9.75},
        {"Text2", "IPAPGothic", 9.75},
        {"Text3", "IPAPGothic", 9.75},
        {"Command5", "IPAPGothic", 9.75},
        {"Command6", "IPAPGothic", 9.75},
        {"Command8", "IPAPGothic", 9.75},
        {"Text4", "IPAMincho", 9.75},
    };
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QFont font = control(c.name)->font();
        EXPECT_EQ(QFontInfo(font).family(), QString::fromUtf8(c.family));
        // EXPECT_DOUBLE_EQ needs the fractional sizes exactly, e.g. 14.25 and not a rounded 14.
        EXPECT_DOUBLE_EQ(font.pointSizeF(), c.points);
        EXPECT_EQ(font.bold(), c.bold);
        EXPECT_EQ(font.italic(), c.italic);
    }
}

// Grabs the window once at construction, so anything typed or changed later is not seen; this is
// why the typing at 136 comes before the Pixels object at 137.
class Pixels {
  public:
    explicit Pixels(QWidget* window) : image_(window->grab().toImage()) {}
    QColor at(int x, int y) const { return image_.pixelColor(x, y); }
    // Whether some pixel of the rectangle has exactly this colour.
    bool contains(QRect area, const QColor& colour) const {
        // QRect's right() and bottom() are inclusive (left + width − 1), so every pixel of the
        // rectangle is scanned; the scan stops at the first match.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image_.pixelColor(x, y) == colour) return true;
        return false;
    }

  private:
    QImage image_;
};

TEST_F(WindowLayout, ColoursOfTheWindowLabelsFrameAndShapes) {
    // The solid square glyphs paint many pixels in the text colour, so pageText can be found at
    // 178.
    type("Text4", QStringLiteral("■■■■"));
    const Pixels pixels(window.get());
    const QColor windowColour(128, 64, 64), labelColour(128, 64, 0), labelText(255, 255, 128),
        pink(255, 192, 255), green(0, 192, 0), black(0, 0, 0), grey(128, 128, 128),
        pageText(0, 128, 0), white(255, 255, 255);

    EXPECT_EQ(pixels.at(3, 3), windowColour);
    // (498, 464) is the last pixel of the 499 by 465 window.
    EXPECT_EQ(pixels.at(498, 464), windowColour);
    for (const char* name : {"Label1", "Label2", "Label3"}) {
        SCOPED_TRACE(name);
        const QRect r = control(name)->geometry();
        // The bottom row lies under the text box below, as laid out.
        EXPECT_EQ(pixels.at(r.right(), r.bottom() - 1), labelColour);
        EXPECT_TRUE(pixels.contains(r, labelText));
    }
    const QRect title = control("Label4")->geometry();
    EXPECT_EQ(pixels.at(title.right(), title.bottom()), pink);
    EXPECT_TRUE(pixels.contains(title, black)); // the default text colour

    // Shape4 (1920, 120, 3375, 855): a green outline around a pink fill.
    const QRect shape4 = widgets::twipsRect(1920, 120, 3375, 855);
    EXPECT_EQ(pixels.at(shape4.left(), shape4.center().y()), green);
    EXPECT_EQ(pixels.at(shape4.right(), shape4.top()), green);
    EXPECT_EQ(pixels.at(shape4.center().x(), shape4.bottom()), green);
    EXPECT_EQ(pixels.at(shape4.left() + 4, shape4.top() + 4), pink);

    // Shape1 to Shape3: a thin black outline, no fill; the label sits on the top edge.
    for (const QRect shape :
         {widgets::twipsRect(120, 1080, 3495, 855), widgets::twipsRect(120, 2160, 3495, 1335),
          widgets::twipsRect(120, 3720, 3495, 1335)}) {
        SCOPED_TRACE(shape.y());
        EXPECT_EQ(pixels.at(shape.left(), shape.center().y()), black);
        EXPECT_EQ(pixels.at(shape.right(), shape.center().y()), black);
        EXPECT_EQ(pixels.at(shape.center().x(), shape.bottom()), black);
        // The top edge is probed near the right end because the label covers the left part. For
        // Shape1, Label1 ends at twips 240 + 495 = 735, while the shape runs to 120 + 3495 = 3615.
        EXPECT_EQ(pixels.at(shape.right() - 2, shape.top()), black);
        // A point just inside the outline shows the window colour, which proves there is no fill.
        EXPECT_EQ(pixels.at(shape.left() + 2, shape.bottom() - 2), windowColour);
    }

    const QRect frame1 = control("Frame1")->geometry();
    EXPECT_EQ(pixels.at(frame1.left() + 5, frame1.bottom() - 5), grey);
    const QRect text4 = control("Text4")->geometry();
    EXPECT_EQ(pixels.at(text4.left() + 10, text4.bottom() - 10), white);
    // Only the top half of Text4 is searched, where the typed first line sits.
    EXPECT_TRUE(pixels.contains(text4.adjusted(0, 0, 0, -text4.height() / 2), pageText));
}

TEST_F(WindowLayout, TabVisitsTheControlsInTabIndexOrder) {
    QApplication::setActiveWindow(window.get());
    // Keyboard focus only moves inside the active window, and an inactive window would leave
    // focusWidget() null at 191.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    box("Text1")->setFocus();
    // Sixteen stops ending on Text1 again, so the Tab cycle must wrap. Labels and Frame1 never
    // take focus.
    const QStringList expected{"Text1",    "Text2",     "Text3",     "Command1",
                               "Command2", "Command3",  "Command4",  "Text4",
                               "Command5", "Command6",  "Command7",  "Command8",
                               "Command9", "Command10", "Command11", "Text1"};
    QStringList visited;
    for (int i = 0; i < expected.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        visited << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(visited, expected);
}

} // namespace
} // namespace folvane::test
