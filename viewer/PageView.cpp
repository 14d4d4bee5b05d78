/*
 * Builds the album page's controls at fixed twip places on a fixed-size window painted with the
 * book artwork, and fills them page by page. clearPage empties the picture, notice and text.
 * showPicture asks prefetch_ for the file with the frame size and picture ratio, the same
 * arguments prefetchPicture hands to start; a picture that is not ok is replaced by the notice.
 * showText and showPictureNotice cut long UTF-8 input both before and after decoding, so a control
 * never receives more than a bounded amount of text.
 */
#include "viewer/PageView.h"

#include "core/AlbumLayout.h"
#include "core/Twips.h"
#include "widgets/Artwork.h"
#include "widgets/Fonts.h"
#include "widgets/StartupSpeed.h"
#include "widgets/Twips.h"

#include <QPainter>
#include <QTextCursor>

namespace viewer {
namespace {

constexpr QSize kClientTwips(7950, 5670);
constexpr qreal kTextPointSize = 9.75;
constexpr qreal kWindowPointSize = 9; // buttons
// The free Gothic face draws Latin letters wider than the face the layout was
// made with: at 9 points "WAV" would be cut off by its 25-pixel label.
constexpr qreal kRowLabelPointSize = 8.25;
constexpr qreal kNoticePointSize = 8;
// A text box lays out a line in time that grows with the square of its length:
// a page from elsewhere holding one 50 MB line froze the window for minutes.
// More than any page needs; what lies beyond is cut off behind an ellipsis.
constexpr qsizetype kMaxShownText = 32767; // characters
constexpr qsizetype kMaxNoticeName = 80;   // characters of a picture name in the notice

const QColor kWhite(255, 255, 255);
const QColor kTextBack(192, 255, 192);
const QColor kTextFore(0, 0, 192);
const QColor kNextBack(255, 255, 0);
const QColor kFrameBack(64, 64, 64);
const QColor kNoticeFore(224, 224, 224);

void setColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

QString pictureFile(const std::string& albumDir, const std::string& name) {
    const auto file = core::mediaFile(albumDir, name);
    return file ? QString::fromStdString(file->string()) : QString();
}

} // namespace

PageView::PageView(QWidget* parent) : QWidget(parent) {
    setFont(widgets::japaneseFont(widgets::kPGothic, kWindowPointSize));
    // The window font is set before the controls are made, so the children inherit it unless they
    // set their own. Building itself is handed to makeControlsForQuickStart as a callback.
    widgets::makeControlsForQuickStart(this, [this] { createControls(); });
}

void PageView::createControls() {
    widgets::makeFixedWindow(this, kClientTwips);
    setAutoFillBackground(true);
    setColour(this, QPalette::Window, kWhite);
    background_ = widgets::artwork(QStringLiteral(":/album/book.png"));

    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    Command1 = button("Command1", QStringLiteral("再生"));
    Command2 = button("Command2", QStringLiteral("停止"));
    Command3 = button("Command3", QStringLiteral("再生"));
    Command4 = button("Command4", QStringLiteral("停止"));
    // Label2 and Label3 get the same second coordinate as the two button rows, 3960 and 4680, so
    // each label sits beside its row.
    widgets::placeTwips(Command1, 840, 3960, 1095, 405);
    widgets::placeTwips(Command2, 2280, 3960, 1095, 405);
    widgets::placeTwips(Command3, 840, 4680, 1095, 405);
    widgets::placeTwips(Command4, 2280, 4680, 1095, 405);

    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    widgets::placeTwips(Text1, 4080, 480, 3495, 4575);
    // Lines wrap to the box's width. Keeping the vertical bar always shown means that width does
    // not change when the text starts to scroll.
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab leaves the box instead of typing a tab, so it ends the tab chain set at the end of this
    // method.
    Text1->setTabChangesFocus(true);
    Text1->setFont(widgets::japaneseFont(widgets::kMincho, kTextPointSize));
    setColour(Text1, QPalette::Base, kTextBack);
    setColour(Text1, QPalette::Text, kTextFore);

    auto label = [this](const char* name, const QString& caption) {
        auto* l = new QLabel(caption, this);
        l->setObjectName(QLatin1String(name));
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setFont(widgets::japaneseFont(widgets::kPGothic, kRowLabelPointSize));
        return l;
    };
    Label2 = label("Label2", QStringLiteral("音楽"));
    Label3 = label("Label3", QStringLiteral("WAV"));
    widgets::placeTwips(Label2, 360, 3960, 375, 255);
    widgets::placeTwips(Label3, 360, 4680, 375, 255);

    Label4 = new widgets::ClickLabel(QStringLiteral("次"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    widgets::placeTwips(Label4, 7200, 5040, 495, 255);
    Label4->setFont(widgets::japaneseFont(widgets::kPGothic, kTextPointSize));
    // A label paints no background without auto fill, so the palette's Window colour would not
    // show.
    Label4->setAutoFillBackground(true);
    setColour(Label4, QPalette::Window, kNextBack);

    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::NoFrame);
    widgets::placeTwips(Frame1, 360, 480, 3495, 3015);
    Frame1->setAutoFillBackground(true);
    setColour(Frame1, QPalette::Window, kFrameBack);

    Image1 = new widgets::PictureBox(Frame1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setTwipsLeft(360);
    Image1->setTwipsTop(360);
    Image1->setTwipsWidth(2655);
    Image1->setTwipsHeight(2295);

    // Not a control of the page: tells which picture could not be shown.
    pictureNotice_ = new QLabel(Frame1);
    pictureNotice_->setObjectName(QStringLiteral("pictureNotice"));
    // Frame1 is already placed, so its rect is known here. The notice covers the frame less 8
    // pixels on each side.
    pictureNotice_->setGeometry(Frame1->rect().adjusted(8, 8, -8, -8));
    pictureNotice_->setAlignment(Qt::AlignCenter);
    pictureNotice_->setWordWrap(true);
    // Plain text, so characters in a picture name are never read as markup.
    pictureNotice_->setTextFormat(Qt::PlainText);
    pictureNotice_->setFont(widgets::japaneseFont(widgets::kPGothic, kNoticePointSize));
    setColour(pictureNotice_, QPalette::WindowText, kNoticeFore);
    // Clicks pass through the notice to the frame beneath.
    pictureNotice_->setAttribute(Qt::WA_TransparentForMouseEvents);
    pictureNotice_->hide();

    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Command3);
    setTabOrder(Command3, Command4);
    setTabOrder(Command4, Text1);
    Command1->setFocus();
}

void PageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Only the artwork is drawn here. Auto fill has already painted the white background, and the
    // controls paint themselves on top.
    painter.drawPixmap(0, 0, background_);
}

int PageView::frameWidthTwips() const {
    // Integer pixels times core::kTwipsPerPixel; the fitting in showPicture uses these values.
    return Frame1->width() * core::kTwipsPerPixel;
}
int PageView::frameHeightTwips() const {
    return Frame1->height() * core::kTwipsPerPixel;
}
QSizeF PageView::frameTwips() const {
    return QSizeF(frameWidthTwips(), frameHeightTwips());
}

void PageView::clearPage() {
    Image1->clearPicture();
    pictureNotice_->hide();
    Text1->clear();
}

void PageView::showPicture(const std::string& albumDir, const std::string& name) {
    // Hidden first, so on the empty-name and notice paths the previous page's picture stays out of
    // sight.
    Image1->setVisible(false);
    Image1->setStretch(false);
    if (name.empty()) {
        Image1->clearPicture();
        return;
    }
    const QString file = pictureFile(albumDir, name);
    // A name that core::mediaFile refuses gives an empty file. It then gets a default
    // LoadedPicture rather than a lookup in the prefetcher, and it ends at the notice when that
    // picture is not ok.
    const widgets::LoadedPicture picture = file.isEmpty()
                                               ? widgets::LoadedPicture{}
                                               : prefetch_.take(file, frameTwips(), pictureRatio());
    if (picture.ok())
        widgets::showFitted<double>(*Image1, picture, frameWidthTwips(), frameHeightTwips());
    else
        showPictureNotice(name);
}

void PageView::showText(const std::string& page) {
    QString text =
        QString::fromUtf8(page.data(), std::min<qsizetype>(page.size(), 4 * kMaxShownText));
    if (text.size() > kMaxShownText) text = text.left(kMaxShownText) + QChar(0x2026);
    // CR LF pairs become single newlines only after the cut, so the limit counted both characters
    // of each pair.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Text1->setPlainText(text);
    // Puts the cursor, and so the view, on the first line.
    Text1->moveCursor(QTextCursor::Start);
}

void PageView::prefetchPicture(const std::string& albumDir, const std::string& name) {
    const QString file = pictureFile(albumDir, name);
    if (!file.isEmpty()) prefetch_.start(file, frameTwips(), pictureRatio());
}

void PageView::showPictureNotice(const std::string& name) {
    QString shown =
        QString::fromUtf8(name.data(), std::min<qsizetype>(name.size(), 4 * kMaxNoticeName));
    if (shown.size() > kMaxNoticeName) shown = shown.left(kMaxNoticeName - 1) + QChar(0x2026);
    pictureNotice_->setText(QStringLiteral("画像ファイル「%1」を表示できません。").arg(shown));
    pictureNotice_->show();
}

} // namespace viewer
