// Folvane: layout, wiring, start-up, close, unsound.
#include "core/AlbumLayout.h"
#include "editor/CommonDialog.h"
#include "editor/DraftStore.h"
#include "editor/FileDrop.h"
#include "editor/Folvane.h"
#include "editor/TextBox.h"
#include "media/Media.h"
#include "widgets/Artwork.h"
#include "widgets/ClickLabel.h"
#include "widgets/Fonts.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PictureBox.h"
#include "widgets/StartupSpeed.h"
#include "widgets/Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QThreadPool>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace folvane {
namespace {

#include "assets/folvane/icon.xpm"

const QColor kWindowColour(128, 64, 64);
const QColor kLabelColour(128, 64, 0);
const QColor kLabelTextColour(255, 255, 128);
const QColor kTitleColour(255, 192, 255); // Label4, and the fill of Shape4
const QColor kTitleFrameColour(0, 192, 0);
const QColor kFrameColour(128, 128, 128);
const QColor kPageTextColour(0, 128, 0);

constexpr qreal kDefaultPoints = 9; // the toolkit's default for buttons
constexpr qreal kBoxPoints = 9.75;
constexpr qreal kLabelPoints = 11.25;
constexpr qreal kTitlePoints = 14.25;
constexpr int kTitleFrameWidth = 3; // pixels, Shape4's outline

struct ShapeRect {
    int left, top, width, height; // twips
};
constexpr ShapeRect Shape1{120, 1080, 3495, 855};  // the picture group
constexpr ShapeRect Shape2{120, 2160, 3495, 1335}; // the tune group
constexpr ShapeRect Shape3{120, 3720, 3495, 1335}; // the sound group
constexpr ShapeRect Shape4{1920, 120, 3375, 855};  // around the title

QRect pixelRect(const ShapeRect& s) {
    return widgets::twipsRect(s.left, s.top, s.width, s.height);
}

void paintColours(QWidget* control, const QColor& background, const QColor& text) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::Window, background);
    if (text.isValid()) palette.setColor(QPalette::WindowText, text);
    control->setPalette(palette);
    control->setAutoFillBackground(true);
}

template <typename Control>
Control* make(QWidget* parent, const char* name, QRect twips, const QString& text = {}) {
    auto* control = new Control(parent);
    control->setObjectName(QString::fromUtf8(name));
    widgets::placeTwips(control, twips.x(), twips.y(), twips.width(), twips.height());
    if constexpr (std::is_base_of_v<QLabel, Control> || std::is_base_of_v<QPushButton, Control>)
        control->setText(text);
    return control;
}

widgets::ClickLabel* makeMediaLabel(QWidget* parent, const char* name, QRect twips,
                                    const QString& text) {
    auto* label = make<widgets::ClickLabel>(parent, name, twips, text);
    label->setFont(widgets::japaneseFont(widgets::kPGothic, kLabelPoints));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    paintColours(label, kLabelColour, kLabelTextColour);
    return label;
}

TextBox* makePathBox(QWidget* parent, const char* name, QRect twips) {
    auto* box = make<TextBox>(parent, name, twips);
    box->setFont(widgets::japaneseFont(widgets::kPGothic, kBoxPoints));
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return box;
}

QPushButton* makeButton(QWidget* parent, const char* name, QRect twips, const QString& text,
                        qreal points = kDefaultPoints) {
    auto* button = make<QPushButton>(parent, name, twips, text);
    button->setAutoDefault(false);
    button->setFont(widgets::japaneseFont(widgets::kPGothic, points));
    return button;
}

// An outline of the given width just inside the rectangle.
void fillOutline(QPainter& painter, const QRect& r, int width, const QColor& colour) {
    painter.fillRect(r.x(), r.y(), r.width(), width, colour);
    painter.fillRect(r.x(), r.bottom() - width + 1, r.width(), width, colour);
    painter.fillRect(r.x(), r.y() + width, width, r.height() - 2 * width, colour);
    painter.fillRect(r.right() - width + 1, r.y() + width, width, r.height() - 2 * width, colour);
}

// Ends without closing the window, so the unload handler does not run.
void endProgramAtOnce() {
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace

QIcon programIcon() {
    return widgets::xpmIcon(folvane_icon_xpm);
}

Folvane::Folvane(const FolvaneContext& context, QWidget* parent)
    : QWidget(parent), media_(context.media), CommonDialog1(context.commonDialog1),
      messages_(context.messages), programDir_(context.programDir),
      draftFolder_(context.draftFolder), programEnd_(endProgramAtOnce),
      buildRunner_(albumbuild::runBuild) {
    setObjectName(QStringLiteral("Folvane"));
    setWindowTitle(QStringLiteral("Folvane"));
    widgets::makeFixedWindow(this, QSize(7485, 6975));
    setWindowIcon(programIcon());
    paintColours(this, kWindowColour, {});
    setFont(widgets::japaneseFont(widgets::kPGothic, kDefaultPoints));
    widgets::makeControlsForQuickStart(this, [this] { createControls(); });
    wire();
    Form_Load();
}

Folvane::~Folvane() {
    // A preview under way ends before the window it reports to.
    ++*previewGeneration_;
    if (previewDecoder_) previewDecoder_->waitForDone();
}

void Folvane::createControls() {
    Label4 = make<QLabel>(this, "Label4", {2040, 360, 3135, 375});
    Label4->setFont(widgets::japaneseFont(widgets::kPGothic, kTitlePoints, true, true));
    Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    paintColours(Label4, kTitleColour, {});

    Label1 = makeMediaLabel(this, "Label1", {240, 1080, 495, 255}, QStringLiteral("画像"));
    Text1 = makePathBox(this, "Text1", {240, 1320, 2655, 495});
    Command1 = makeButton(this, "Command1", {2880, 1320, 615, 495}, QStringLiteral("参考"));

    Label2 = makeMediaLabel(this, "Label2", {240, 2160, 1215, 255}, QStringLiteral("MIDファイル"));
    Text2 = makePathBox(this, "Text2", {240, 2400, 2655, 495});
    Command2 = makeButton(this, "Command2", {2880, 2400, 615, 495}, QStringLiteral("参考"));
    Command4 = makeButton(this, "Command4", {240, 3000, 1095, 375}, QStringLiteral("再生"));
    Command5 =
        makeButton(this, "Command5", {1440, 3000, 1095, 375}, QStringLiteral("STOP"), kBoxPoints);

    Label3 = makeMediaLabel(this, "Label3", {240, 3720, 1215, 255}, QStringLiteral("Wavファイル"));
    Text3 = makePathBox(this, "Text3", {240, 3960, 2655, 495});
    Command3 = makeButton(this, "Command3", {2880, 3960, 615, 495}, QStringLiteral("参考"));
    Command6 =
        makeButton(this, "Command6", {240, 4560, 735, 375}, QStringLiteral("再生"), kBoxPoints);
    Command7 = makeButton(this, "Command7", {1080, 4560, 735, 375}, QStringLiteral("STOP"));
    Command8 = makeButton(this, "Command8", {2400, 4560, 1095, 375}, kRecordCaption, kBoxPoints);

    Text4 = make<TextBox>(this, "Text4", {3840, 1080, 3495, 2895});
    Text4->setFont(widgets::japaneseFont(widgets::kMincho, kBoxPoints));
    Text4->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text4->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text4->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    {
        QPalette palette = Text4->palette();
        palette.setColor(QPalette::Base, QColor(255, 255, 255));
        palette.setColor(QPalette::Text, kPageTextColour);
        Text4->setPalette(palette);
    }

    Frame1 = make<QFrame>(this, "Frame1", {3840, 4200, 3495, 2655});
    Frame1->setFrameShape(QFrame::NoFrame);
    paintColours(Frame1, kFrameColour, {});
    Image1 = make<widgets::PictureBox>(Frame1, "Image1", {0, 0, 3495, 2655});
    pictureNotice_ = make<QLabel>(Frame1, "pictureNotice", {120, 120, 3255, 495},
                                  QStringLiteral("画像を表示できません"));
    pictureNotice_->setFont(widgets::japaneseFont(widgets::kPGothic, kBoxPoints));
    {
        // White on the frame's grey. A palette, not a style sheet: one colour
        // is not worth starting the style-sheet engine for.
        QPalette palette = pictureNotice_->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        pictureNotice_->setPalette(palette);
    }
    pictureNotice_->hide();

    Command11 = makeButton(this, "Command11", {240, 5520, 1455, 375}, QStringLiteral("前のページ"));
    Command9 = makeButton(this, "Command9", {2040, 5520, 1455, 375}, QStringLiteral("次のページ"));
    Command10 =
        makeButton(this, "Command10", {240, 6360, 3255, 495}, QStringLiteral("アルバム作成"));

    // Tab order by tab index. Labels and the frame hold an index but take no
    // focus; Qt skips them only when they stay out of the chain.
    const std::array<QWidget*, 20> tabOrder{Text1,    Text2,    Text3,     Label1,   Label2,
                                            Label3,   Command1, Command2,  Command3, Command4,
                                            Text4,    Command5, Command6,  Command7, Command8,
                                            Command9, Label4,   Command10, Frame1,   Command11};
    QWidget* previous = nullptr;
    for (QWidget* control : tabOrder) {
        if (!(control->focusPolicy() & Qt::TabFocus)) continue;
        if (previous) setTabOrder(previous, control);
        previous = control;
    }
}

void Folvane::wire() {
    connect(Label1, &widgets::ClickLabel::doubleClicked, this, &Folvane::Label1_DblClick);
    connect(Label2, &widgets::ClickLabel::doubleClicked, this, &Folvane::Label2_DblClick);
    connect(Label3, &widgets::ClickLabel::doubleClicked, this, &Folvane::Label3_DblClick);
    connect(Command1, &QPushButton::clicked, this, &Folvane::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Folvane::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Folvane::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &Folvane::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &Folvane::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &Folvane::Command6_Click);
    connect(Command7, &QPushButton::clicked, this, &Folvane::Command7_Click);
    connect(Command8, &QPushButton::clicked, this, &Folvane::Command8_Click);
    connect(Command9, &QPushButton::clicked, this, &Folvane::Command9_Click);
    connect(Command10, &QPushButton::clicked, this, &Folvane::Command10_Click);
    connect(Command11, &QPushButton::clicked, this, &Folvane::Command11_Click);
    // A file dropped from a file manager counts as chosen with the box's browse
    // button; the page text keeps the toolkit's own drops.
    FileDrop::install(Text1, [this](const QString& file) { pictureChosen(file); });
    FileDrop::install(Text2, [this](const QString& file) { tuneChosen(file); });
    FileDrop::install(Text3, [this](const QString& file) { soundChosen(file); });
    FileDrop::install(Frame1, [this](const QString& file) { pictureChosen(file); });
    createPageMenu();
    createPhotoImport();
    createTurnActions();
}

void Folvane::Form_Load() {
    state_.curPage = 1;
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    state_.startDir = error ? std::string() : current.string();
    // Each failure is ignored on its own: the folders may exist already, or the
    // directory may not be writable; the editor opens all the same.
    std::filesystem::create_directory(core::kAlbumFolderName, error);
    std::filesystem::create_directory(core::mediaFolder(state_.startDir), error);
    setTitle();
    startDraft(draftFolder_);
}

void Folvane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (asked_) return;
    asked_ = true;
    // An unfinished session comes first; declined, the album offer follows.
    if (!offerDraft()) offerAlbum();
}

void Folvane::closeEvent(QCloseEvent* event) {
    if (building_) {
        // The build runs to its end in one go; the window stays until then.
        event->ignore();
        return;
    }
    Form_Unload();
    event->accept();
}

void Folvane::Form_Unload() {
    unsound();
    // A window closed before the build keeps its pages for the next start.
    keepDraftForNextStart();
}

void Folvane::unsound() {
    if (recording()) {
        // A recording under way is kept, saved to the name confirmed when it
        // started: the user may have put another, existing sound into Text3 since.
        stopRecording(recordingFile_);
    } else {
        media_.mciSendString("stop roku");
        media_.mciSendString("close roku");
    }
    media_.sndPlaySound(std::nullopt, media::SND_ASYNC | media::SND_NODEFAULT);
    media_.mciSendString("stop myum");
    media_.mciSendString("close myum");
}

void Folvane::paintEvent(QPaintEvent*) {
    // Outlines are filled as strips: stroking them with a pen costs more than
    // the rest of the window's own drawing.
    QPainter painter(this);
    for (const ShapeRect& shape : {Shape1, Shape2, Shape3})
        fillOutline(painter, pixelRect(shape), 1, Qt::black);

    const QRect title = pixelRect(Shape4);
    painter.fillRect(title, kTitleColour);
    fillOutline(painter, title, kTitleFrameWidth, kTitleFrameColour);
}

} // namespace folvane
