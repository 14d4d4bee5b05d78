#include "viewer/Album.h"

#include "core/AlbumFile.h"
#include "core/Continuation.h"
#include "core/PageRules.h"
#include "media/MediaFiles.h"
#include "viewer/PageKeys.h"
#include "widgets/Artwork.h"
#include "widgets/Fonts.h"
#include "widgets/StartupSpeed.h"
#include "widgets/Twips.h"

#include "viewer/VideoExport.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTextCursor>
#include <cmath>
#include <system_error>

namespace viewer {
namespace {

#include "assets/album/icon.xpm"

constexpr char kSeparator = std::filesystem::path::preferred_separator;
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

const QEvent::Type kPrefetchEvent = QEvent::Type(QEvent::registerEventType());

bool hasAlbumFile(const std::filesystem::path& dir) {
    std::error_code ec;
    return !dir.empty() && std::filesystem::exists(dir / core::kAlbumFileName, ec);
}

} // namespace

QIcon programIcon() {
    return widgets::xpmIcon(album_icon_xpm);
}

std::string chooseAlbumDir(const std::filesystem::path& currentDir,
                           const std::filesystem::path& programDir) {
    const std::filesystem::path& dir =
        !hasAlbumFile(currentDir) && hasAlbumFile(programDir) ? programDir : currentDir;
    return dir.string() + kSeparator;
}

ALBUM::ALBUM(ViewerContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
    setObjectName(QStringLiteral("ALBUM"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(widgets::japaneseFont(widgets::kPGothic, kWindowPointSize));
    widgets::makeControlsForQuickStart(this, [this] { createControls(); });
    wireEvents();
    Form_Load();
}

void ALBUM::createControls() {
    setWindowTitle(kAlbumCaption);
    setWindowIcon(programIcon());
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
    widgets::placeTwips(Command1, 840, 3960, 1095, 405);
    widgets::placeTwips(Command2, 2280, 3960, 1095, 405);
    widgets::placeTwips(Command3, 840, 4680, 1095, 405);
    widgets::placeTwips(Command4, 2280, 4680, 1095, 405);

    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    widgets::placeTwips(Text1, 4080, 480, 3495, 4575);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
    pictureNotice_->setGeometry(Frame1->rect().adjusted(8, 8, -8, -8));
    pictureNotice_->setAlignment(Qt::AlignCenter);
    pictureNotice_->setWordWrap(true);
    pictureNotice_->setTextFormat(Qt::PlainText);
    pictureNotice_->setFont(widgets::japaneseFont(widgets::kPGothic, kNoticePointSize));
    setColour(pictureNotice_, QPalette::WindowText, kNoticeFore);
    pictureNotice_->setAttribute(Qt::WA_TransparentForMouseEvents);
    pictureNotice_->hide();

    auto exporter = [this](const std::filesystem::path& program, const auto& askFile,
                           const ExportKind& kind, const char* name, VideoExport*& run) {
        if (program.empty()) return static_cast<QAction*>(nullptr);
        run = new VideoExport(this, program, askFile, context_.messages, kind);
        auto* action = new QAction(kind.menuText, this);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this,
                [this, run] { run->start(QString::fromStdString(state_.albumDir)); });
        return action;
    };
    exportVideo_ = exporter(context_.videoExporter, context_.askVideoFile, kVideoExport,
                            "exportVideo", videoExport_);
    exportWeb_ =
        exporter(context_.webExporter, context_.askWebFile, kWebExport, "exportWeb", webExport_);

    autoTurn_ = new QAction(QStringLiteral("自動でめくる"), this);
    autoTurn_->setObjectName(QStringLiteral("autoTurn"));
    autoTurn_->setCheckable(true);
    autoTimer_.setSingleShot(true);

    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Command3);
    setTabOrder(Command3, Command4);
    setTabOrder(Command4, Text1);
    Command1->setFocus();
}

void ALBUM::wireEvents() {
    connect(Label4, &widgets::ClickLabel::clicked, this, &ALBUM::Label4_Click);
    connect(Command1, &QPushButton::clicked, this, &ALBUM::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &ALBUM::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &ALBUM::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &ALBUM::Command4_Click);
    addNextPageKeys(this, Text1, [this] { Label4_Click(); });
    connect(&autoTimer_, &QTimer::timeout, this, &ALBUM::Label4_Click);
    connect(autoTurn_, &QAction::toggled, this, [this](bool on) {
        if (on)
            autoTimer_.start(pageTimeMs());
        else
            autoTimer_.stop();
    });
}

void ALBUM::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, background_);
}

void ALBUM::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    // One export at a time.
    const bool running =
        (videoExport_ && videoExport_->running()) || (webExport_ && webExport_->running());
    for (QAction* action : {exportVideo_, exportWeb_})
        if (action) {
            action->setEnabled(!running);
            menu.addAction(action);
        }
    if (exportVideo_ || exportWeb_) menu.addSeparator();
    menu.addAction(autoTurn_);
    menu.exec(event->globalPos());
}

void ALBUM::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

void ALBUM::Form_Load() {
    state_.curPage = 1;
    std::error_code ec;
    state_.albumDir = context_.albumDir.empty()
                          ? chooseAlbumDir(std::filesystem::current_path(ec), context_.programDir)
                          : context_.albumDir.string() + kSeparator;
    settei();
    state_.frameWidth = static_cast<std::int16_t>(Frame1->width() * core::kTwipsPerPixel);
    state_.frameHeight = static_cast<std::int16_t>(Frame1->height() * core::kTwipsPerPixel);
    pejiset();
}

void ALBUM::Form_Unload() {
    unmid();
    unwav();
}

void ALBUM::Label4_Click() {
    const core::NextPage next = core::nextPage(state_.curPage, state_.pageCount);
    state_.curPage = static_cast<std::int16_t>(next.page);
    if (next.wrapped) unmid();
    unwav();
    pejiset();
    if (autoTurn_->isChecked()) startPageTime();
}

int ALBUM::pageTimeMs() const {
    double sound = 0;
    if (const std::optional<std::string> path = mediaPath(state_.table[state_.curPage].sound);
        path && !state_.table[state_.curPage].sound.empty())
        sound = media::waveSeconds(*path).value_or(0);
    return int(std::lround(1000 * core::pageSeconds(core::kDefaultPageSeconds, sound)));
}

void ALBUM::startPageTime() {
    playwav();
    autoTimer_.start(pageTimeMs());
}

void ALBUM::Command1_Click() {
    playmid();
}
void ALBUM::Command2_Click() {
    stopmid();
}
void ALBUM::Command3_Click() {
    playwav();
}
void ALBUM::Command4_Click() {
    unwav();
}

void ALBUM::settei() {
    const std::string fileName = state_.albumDir + core::kAlbumFileName;
    core::AlbumRead read = core::readAlbumFile(fileName);
    // What could be read is kept: the complete pages, or an empty page 1.
    state_.table = read.pages;
    state_.pageCount = read.pageCount;
    state_.curPage = 1;
    if (!read.ok())
        context_.messages.message(
            QString::fromStdString(core::describeReadProblem(read, fileName)));
}

void ALBUM::pejiset() {
    const core::PageRecord& page = state_.table[state_.curPage];
    Image1->clearPicture();
    pictureNotice_->hide();
    Text1->clear();

    switch (core::musicDecision(state_.table, state_.curPage)) {
    case core::MusicDecision::nothing:
        break;
    case core::MusicDecision::play:
        playmid();
        break;
    case core::MusicDecision::unload:
        unmid();
        break;
    case core::MusicDecision::unloadThenPlay:
        unmid();
        playmid();
        break;
    }

    Image1->setVisible(false);
    Image1->setStretch(false);
    if (page.image.empty()) {
        Image1->clearPicture();
    } else {
        const widgets::LoadedPicture picture = loadPagePicture(page.image);
        if (picture.ok())
            widgets::showFitted<double>(*Image1, picture, state_.frameWidth, state_.frameHeight);
        else
            showPictureNotice(page.image);
    }

    QString text = QString::fromUtf8(page.text.data(),
                                     std::min<qsizetype>(page.text.size(), 4 * kMaxShownText));
    if (text.size() > kMaxShownText) text = text.left(kMaxShownText) + QChar(0x2026);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Text1->setPlainText(text);
    Text1->moveCursor(QTextCursor::Start);

    // Posted behind the repaint the page has just asked for (also of low
    // priority), so the decode never competes with showing this page.
    if (context_.prefetchPictures && !prefetchPosted_) {
        prefetchPosted_ = true;
        QCoreApplication::postEvent(this, new QEvent(kPrefetchEvent), Qt::LowEventPriority);
    }
}

std::optional<std::string> ALBUM::mediaPath(const std::string& name) const {
    if (!name.empty() && !core::isPlainMediaName(name)) return std::nullopt;
    return state_.albumDir + core::kMediaFolderName + kSeparator + name;
}

widgets::LoadedPicture ALBUM::loadPagePicture(const std::string& name) {
    const std::optional<std::string> path = mediaPath(name);
    if (!path) return {};
    return prefetch_.take(QString::fromStdString(*path),
                          QSizeF(state_.frameWidth, state_.frameHeight), pictureRatio());
}

bool ALBUM::event(QEvent* event) {
    if (event->type() != kPrefetchEvent) return QWidget::event(event);
    prefetchPosted_ = false;
    prefetchNextPicture();
    return true;
}

void ALBUM::prefetchNextPicture() {
    const int next = core::nextPage(state_.curPage, state_.pageCount).page;
    const std::string& name = state_.table[next].image;
    if (name.empty()) return;
    const std::optional<std::string> path = mediaPath(name);
    if (!path) return;
    prefetch_.start(QString::fromStdString(*path), QSizeF(state_.frameWidth, state_.frameHeight),
                    pictureRatio());
}

void ALBUM::showPictureNotice(const std::string& name) {
    QString shown =
        QString::fromUtf8(name.data(), std::min<qsizetype>(name.size(), 4 * kMaxNoticeName));
    if (shown.size() > kMaxNoticeName) shown = shown.left(kMaxNoticeName - 1) + QChar(0x2026);
    pictureNotice_->setText(QStringLiteral("画像ファイル「%1」を表示できません。").arg(shown));
    pictureNotice_->show();
}

void ALBUM::playmid() {
    const std::optional<std::string> path = mediaPath(state_.table[state_.curPage].music);
    if (!path) return;
    context_.media.mciSendString("open \"" + *path + "\" Alias ongaku");
    context_.media.mciSendString("play ongaku notify");
}

void ALBUM::stopmid() {
    context_.media.mciSendString("stop ongaku");
}

void ALBUM::unmid() {
    context_.media.mciSendString("stop ongaku");
    context_.media.mciSendString("close ongaku");
}

void ALBUM::playwav() {
    const std::optional<std::string> path = mediaPath(state_.table[state_.curPage].sound);
    if (!path) return;
    context_.media.sndPlaySound(*path, media::SND_ASYNC | media::SND_NODEFAULT);
}

void ALBUM::unwav() {
    context_.media.sndPlaySound(std::nullopt, media::SND_ASYNC | media::SND_NODEFAULT);
}

} // namespace viewer
