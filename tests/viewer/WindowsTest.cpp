// The two windows as the user sees them: captions, sizes, controls, colours,
// fonts, focus, and the cover that opens the album on a double-click.
#include "tests/viewer/ViewerFixture.h"
#include "viewer/Cover.h"
#include "widgets/Fonts.h"
#include "widgets/StartupSpeed.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace viewer::test {
namespace {

// Flags a fixed window must carry: title bar and close button, with CustomizeWindowHint so that no
// other title-bar buttons are added. testFlags passes only when every one of these bits is set.
constexpr Qt::WindowFlags kCloseOnly =
    Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint;

// Scans all top-level widgets and keeps those that qobject_cast finds to be ALBUM. Tests can then
// count the album windows the cover opened without holding pointers to them; the result is empty
// when none is open.
std::vector<ALBUM*> albumWindows() {
    std::vector<ALBUM*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* album = qobject_cast<ALBUM*>(w)) found.push_back(album);
    return found;
}

// The window is fixed when its size, minimum and maximum all equal the client size. The close-only
// bits must be present while the minimize and maximize hints are absent. The icon check asks only
// that some icon renders at 32x32.
void expectFixedCloseOnly(QWidget& window, QSize client) {
    EXPECT_EQ(window.size(), client);
    EXPECT_EQ(window.minimumSize(), client);
    EXPECT_EQ(window.maximumSize(), client);
    EXPECT_TRUE(window.windowFlags().testFlags(kCloseOnly));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    const QImage icon = window.windowIcon().pixmap(32, 32).toImage();
    EXPECT_EQ(icon.size(), QSize(32, 32));
}

class AlbumWindowLayout : public ::testing::Test {
  protected:
    // A single page with no picture, tune or sound and the text "text". The window is shown before
    // grab so the screenshot reflects real layout and style; the shot is taken once here and read
    // by every colour test.
    void SetUp() override {
        folder.writeAlbum({{"", "", "", {"text"}}});
        run = std::make_unique<ViewerRun>(folder.dir());
        album().show();
        shot = album().grab().toImage();
    }
    ALBUM& album() { return run->album(); }
    // Reads the screenshot taken in SetUp, so later changes to the window are not seen here.
    QColor at(QPoint p) const { return shot.pixelColor(p); }

    AlbumFolder folder;
    std::unique_ptr<ViewerRun> run;
    QImage shot;
};

TEST_F(AlbumWindowLayout, WindowIsFixedWithCaptionAndIcon) {
    EXPECT_EQ(album().windowTitle(), QStringLiteral("アルバムビューア"));
    EXPECT_EQ(album().objectName(), QStringLiteral("ALBUM"));
    expectFixedCloseOnly(album(), {530, 378});
}

TEST_F(AlbumWindowLayout, ControlsSitAtTheirPixelRectangles) {
    struct Case {
        QWidget* control;
        QString caption;
        QRect pixels;
    };
    // Rectangles are x, y, width and height in the album's client area; for example, Command1
    // spans x 56 to 128 and y 264 to 290.
    const Case cases[] = {
        {album().Command1, QStringLiteral("再生"), {56, 264, 73, 27}},
        {album().Command2, QStringLiteral("停止"), {152, 264, 73, 27}},
        {album().Command3, QStringLiteral("再生"), {56, 312, 73, 27}},
        {album().Command4, QStringLiteral("停止"), {152, 312, 73, 27}},
        {album().Text1, {}, {272, 32, 233, 305}},
        {album().Label2, QStringLiteral("音楽"), {24, 264, 25, 17}},
        {album().Label3, QStringLiteral("WAV"), {24, 312, 25, 17}},
        {album().Label4, QStringLiteral("次"), {480, 336, 33, 17}},
        {album().Frame1, {}, {24, 32, 233, 201}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control->objectName().toStdString());
        EXPECT_EQ(c.control->geometry(), c.pixels);
        EXPECT_EQ(c.control->parentWidget(), &album());
        // Only buttons and labels have their captions compared; the empty captions given for Text1
        // and Frame1 are never checked.
        if (auto* button = qobject_cast<QPushButton*>(c.control)) {
            EXPECT_EQ(button->text(), c.caption);
        }
        if (auto* label = qobject_cast<QLabel*>(c.control)) {
            EXPECT_EQ(label->text(), c.caption);
        }
    }
    // Image1 sits inside Frame1 rather than directly on the window, so its geometry is relative to
    // the frame.
    EXPECT_EQ(album().Image1->parentWidget(), album().Frame1);
    EXPECT_EQ(album().state().frameWidth, 3495);
    EXPECT_EQ(album().state().frameHeight, 3015);
}

TEST_F(AlbumWindowLayout, ColoursOfTheFrameTheTextBoxAndNext) {
    // Points are offsets into controls. The frame starts at (24,32), so (140,132) is its middle
    // and (256,232) is its last column and row (24+232, 32+200), where a border would show.
    EXPECT_EQ(at({24 + 116, 32 + 100}), QColor(64, 64, 64)) << "the empty frame";
    EXPECT_EQ(at({24 + 232, 32 + 200}), QColor(64, 64, 64)) << "no border";
    // (510,351) lies inside Label4 (x 480 to 512, y 336 to 352); yellow there means the label
    // paints its own background over the book.
    EXPECT_EQ(at({480 + 30, 336 + 15}), QColor(255, 255, 0)) << "next covers the book";
    EXPECT_EQ(at({272 + 100, 32 + 200}), QColor(192, 255, 192)) << "text box";
    const QPalette text = album().Text1->palette();
    EXPECT_EQ(text.color(QPalette::Text), QColor(0, 0, 192));
}

TEST_F(AlbumWindowLayout, PlainLabelsShowTheBookThroughThem) {
    const QImage book(QStringLiteral(":/album/book.png"));
    ASSERT_EQ(book.size(), QSize(531, 379));
    // The bottom row of each label lies below its caption.
    for (QLabel* label : {album().Label2, album().Label3}) {
        SCOPED_TRACE(label->text().toStdString());
        // Samples every sixth pixel of the label's bottom row. bottomLeft gives y = top + height −
        // 1, which is row 280 for Label2; matching the book there shows the label paints no
        // background.
        for (int x = 0; x < label->width(); x += 6) {
            const QPoint p = label->geometry().bottomLeft() + QPoint(x, 0);
            EXPECT_EQ(at(p), book.pixelColor(p)) << x;
        }
    }
    // Elsewhere the book lies unscaled from the top-left corner.
    for (QPoint p : {QPoint(0, 0), QPoint(265, 10), QPoint(529, 377), QPoint(10, 250)})
        EXPECT_EQ(at(p), book.pixelColor(p)) << p.x() << "," << p.y();
}

TEST_F(AlbumWindowLayout, CaptionsFitTheirControls) {
    for (QWidget* control : std::initializer_list<QWidget*>{
             album().Label2, album().Label3, album().Label4, album().Command1, album().Command2}) {
        const QString caption = control->property("text").toString();
        SCOPED_TRACE(caption.toStdString());
        // The caption's width in the control's own font must fit its width; for example, Label2
        // gives "音楽" 25 pixels.
        EXPECT_LE(QFontMetrics(control->font()).horizontalAdvance(caption), control->width());
    }
}

TEST_F(AlbumWindowLayout, FontsResolveToJapaneseFaces) {
    struct Case {
        QWidget* control;
        QString family;
        qreal points;
    };
    const Case cases[] = {
        {album().Text1, widgets::kMincho, 9.75},
        {album().Label4, widgets::kPGothic, 9.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control->objectName().toStdString());
        // The requested family must equal installedFamily's answer for the name, and QFontInfo
        // then reports the face actually matched. That face must be an IPA or CJK one, so a
        // fallback to a face without Japanese fails.
        EXPECT_EQ(c.control->font().family(), widgets::installedFamily(c.family));
        EXPECT_DOUBLE_EQ(c.control->font().pointSizeF(), c.points);
        EXPECT_FALSE(c.control->font().bold());
        const QString face = QFontInfo(c.control->font()).family();
        EXPECT_TRUE(face.startsWith(QStringLiteral("IPA")) || face.contains("CJK"))
            << face.toStdString();
    }
    // Only the resolved face is checked for the buttons, not their family or size.
    const QString buttonFace = QFontInfo(album().Command1->font()).family();
    EXPECT_TRUE(buttonFace.startsWith(QStringLiteral("IPA")) || buttonFace.contains("CJK"))
        << buttonFace.toStdString();
}

TEST_F(AlbumWindowLayout, FocusStartsOnPlayAndTabWalksTheButtonsAndTheText) {
    album().activateWindow();
    // Focus is only settled once the window is active, so the test waits for that before reading
    // focusWidget.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&album()));
    EXPECT_EQ(QApplication::focusWidget(), album().Command1);
    const QWidget* order[] = {album().Command2, album().Command3, album().Command4, album().Text1,
                              album().Command1};
    for (const QWidget* next : order) {
        // Each Tab goes to whichever widget holds focus now; after Text1 the order wraps back to
        // Command1.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    // Had Text1 taken the Tab as input, a tab character would appear after the page's line.
    EXPECT_EQ(album().Text1->toPlainText(), QStringLiteral("text\n")) << "tab typed nothing";
    for (QWidget* w : {static_cast<QWidget*>(album().Label2), static_cast<QWidget*>(album().Label3),
                       static_cast<QWidget*>(album().Label4), static_cast<QWidget*>(album().Frame1),
                       static_cast<QWidget*>(album().Image1)})
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->objectName().toStdString();
}

class CoverWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // Two pages, the first with the tune "1.mid" and the second with text only.
        folder.writeAlbum({{"", "1.mid", "", {"一"}}, {"", "", "", {"二"}}});
        // Created with new; the QPointer turns null once the cover deletes itself after a
        // double-click.
        cover = new 表紙(ViewerContext{media, said});
        cover->show();
    }
    void TearDown() override {
        // Album windows opened by a double-click have no other owner here, so they are deleted
        // along with any cover that remains.
        for (ALBUM* album : albumWindows())
            delete album;
        delete cover.data();
    }

    AlbumFolder folder;
    // Depends on folder being declared first, since members are initialised in declaration order.
    CurrentDir cwd{folder.dir()};
    media::RecordingMedia media;
    testsupport::CapturedMessages said;
    std::vector<QString>& messages = said.messages;
    QPointer<表紙> cover;
};

TEST_F(CoverWindow, ShowsTheClosedBookAndWaits) {
    EXPECT_EQ(cover->windowTitle(), QStringLiteral("ダブルクリックして下さい。"));
    EXPECT_EQ(cover->objectName(), QStringLiteral("表紙"));
    expectFixedCloseOnly(*cover, {299, 378});
    const QImage book(QStringLiteral(":/album/cover.png"));
    ASSERT_EQ(book.size(), QSize(301, 379));
    const QImage shot = cover->grab().toImage();
    for (QPoint p : {QPoint(0, 0), QPoint(150, 190), QPoint(298, 377)})
        EXPECT_EQ(shot.pixelColor(p), book.pixelColor(p)) << p.x() << "," << p.y();
    EXPECT_TRUE(albumWindows().empty());
    EXPECT_TRUE(media.calls().empty());
}

TEST_F(CoverWindow, SingleClickDoesNothing) {
    QTest::mouseClick(cover, Qt::LeftButton, {}, {150, 190});
    // Flushes pending deleteLater calls, so a cover that had scheduled its own deletion would be
    // gone before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(cover.isNull());
    EXPECT_TRUE(cover->isVisible());
    EXPECT_TRUE(albumWindows().empty());
    EXPECT_TRUE(media.calls().empty());
}

TEST_F(CoverWindow, DoubleClickOpensTheAlbumOnPageOneAndClosesTheCover) {
    doubleClick(cover, {150, 190});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(cover.isNull());
    const std::vector<ALBUM*> albums = albumWindows();
    ASSERT_EQ(albums.size(), 1u);
    ALBUM& album = *albums[0];
    EXPECT_TRUE(album.isVisible());
    EXPECT_EQ(album.state().curPage, 1);
    EXPECT_EQ(album.state().pageCount, 2);
    EXPECT_EQ(album.Text1->toPlainText(), QStringLiteral("一\n"));
    // Page 1's tune is opened from the sozai folder and then played; page 2 adds no media call.
    EXPECT_EQ(media.calls(), (std::vector<std::string>{openTune(folder.sozai(), "1.mid"), kPlay}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(CoverWindow, MissingAlbumFileShowsOnlyAfterTheDoubleClick) {
    // The album file is removed after the cover is shown. The cover reports nothing until the
    // double-click, and then gives one message naming the file while an album window still opens.
    std::filesystem::remove(folder.dir() / "data.pgb");
    EXPECT_TRUE(messages.empty());
    doubleClick(cover, {150, 190});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("data.pgb")));
    ASSERT_EQ(albumWindows().size(), 1u);
    EXPECT_TRUE(albumWindows()[0]->isVisible());
}

} // namespace
} // namespace viewer::test
