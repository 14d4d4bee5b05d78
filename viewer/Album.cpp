/*
 * The album window reads the album file, presents one page at a time and drives the page's tune
 * and sound through text commands and sound calls on the context's media object. The constructor's
 * order matters: createExport makes the context menu's actions and the auto-turn action,
 * wireEvents connects them, and Form_Load reads the album and presents page 1. Turning the page,
 * the timer and the page keys all go through Label4_Click, which updates curPage in state_ and
 * hands pejiset a tune action from the core's rules. pejiset posts a low-priority event that
 * event() answers by prefetching the next page's picture.
 */
#include "viewer/Album.h"

#include "media/MediaFiles.h"

#include "core/AlbumFile.h"
#include "core/AlbumLayout.h"
#include "core/PageModel.h"
#include "core/PageRules.h"
#include "viewer/PageKeys.h"
#include "widgets/Artwork.h"

#include "viewer/ExportRunner.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMessageBox>
#include <cmath>
#include <system_error>

namespace viewer {
namespace {

// Appended to the album folder, so file names can be joined to it by plain string concatenation,
// as settei does with the album file.
constexpr char kSeparator = std::filesystem::path::preferred_separator;

// Registered once, when the program starts; the window posts events of this type to itself to
// prefetch a picture.
const QEvent::Type kPrefetchEvent = QEvent::Type(QEvent::registerEventType());

bool hasAlbumFile(const std::filesystem::path& dir) {
    // Through the error code, a folder that cannot be checked counts as holding no album file
    // instead of throwing, and an empty path is refused before any check.
    std::error_code ec;
    return !dir.empty() && std::filesystem::exists(dir / core::kAlbumFileName, ec);
}

} // namespace

std::string chooseAlbumDir(const std::filesystem::path& currentDir,
                           const std::filesystem::path& programDir) {
    // The program's folder is chosen only when the current one lacks data.pgb and it has one; when
    // both have it, or neither does, the current folder is kept.
    const std::filesystem::path& dir =
        !hasAlbumFile(currentDir) && hasAlbumFile(programDir) ? programDir : currentDir;
    return dir.string() + kSeparator;
}

ALBUM::ALBUM(ViewerContext context, QWidget* parent)
    : PageView(parent), context_(std::move(context)) {
    setObjectName(QStringLiteral("ALBUM"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(widgets::kViewerCaption);
    setWindowIcon(widgets::viewerIcon());
    // wireEvents connects autoTurn_, which createExport creates, so this order is required;
    // Form_Load comes last because presenting a page needs the wired window.
    createExport();
    wireEvents();
    Form_Load();
}

void ALBUM::createExport() {
    // For a program that was not found, this returns a null action and leaves the runner null, so
    // that item is left out of the menu.
    auto exporter = [this](const std::filesystem::path& program, const auto& askFile,
                           const ExportKind& kind, const char* name, ExportRunner*& run) {
        if (program.empty()) return static_cast<QAction*>(nullptr);
        run = new ExportRunner(this, program, askFile, context_.messages, kind);
        auto* action = new QAction(kind.menuText, this);
        action->setObjectName(QLatin1String(name));
        // The folder is read from state_ when the item is triggered, not when the action is
        // created.
        connect(action, &QAction::triggered, this,
                [this, run] { run->start(QString::fromStdString(state_.albumDir)); });
        return action;
    };
    exportVideo_ = exporter(context_.videoExporter, context_.askVideoFile, kVideoExport,
                            "exportVideo", videoExport_);
    exportWeb_ =
        exporter(context_.webExporter, context_.askWebFile, kWebExport, "exportWeb", webExport_);
    exportPdf_ =
        exporter(context_.pdfExporter, context_.askPdfFile, kPdfExport, "exportPdf", pdfExport_);
    // The empty AskFile makes ExportRunner fall back to the save dialog, but the share kind starts
    // its program without asking for a file.
    share_ =
        exporter(context_.shareProgram, ExportRunner::AskFile(), kShareKind, "share", shareRunner_);
    autoTurn_ = new QAction(QStringLiteral("自動でめくる"), this);
    autoTurn_->setObjectName(QStringLiteral("autoTurn"));
    autoTurn_->setCheckable(true);
    // Single-shot, so each page restarts it with that page's own time.
    autoTimer_.setSingleShot(true);
}

void ALBUM::wireEvents() {
    connect(Label4, &widgets::ClickLabel::clicked, this, &ALBUM::Label4_Click);
    connect(Command1, &QPushButton::clicked, this, &ALBUM::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &ALBUM::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &ALBUM::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &ALBUM::Command4_Click);
    addNextPageKeys(this, Text1, [this] { Label4_Click(); });
    connect(&autoTimer_, &QTimer::timeout, this, &ALBUM::Label4_Click);
    // Turning this on times only the current page and does not start its sound; later pages do
    // both through startPageTime.
    connect(autoTurn_, &QAction::toggled, this, [this](bool on) {
        if (on)
            autoTimer_.start(pageTimeMs());
        else
            autoTimer_.stop();
    });
}

void ALBUM::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    // One export at a time.
    const bool running = (videoExport_ && videoExport_->running()) ||
                         (webExport_ && webExport_->running()) ||
                         (pdfExport_ && pdfExport_->running());
    for (QAction* action : {exportVideo_, exportWeb_, exportPdf_})
        if (action) {
            action->setEnabled(!running);
            menu.addAction(action);
        }
    if (share_) menu.addAction(share_);
    // The separator only appears when at least one program item is above it.
    if (exportVideo_ || exportWeb_ || exportPdf_ || share_) menu.addSeparator();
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
    // The frame size is kept in twips, narrowed to 16 bits.
    state_.frameWidth = static_cast<std::int16_t>(frameWidthTwips());
    state_.frameHeight = static_cast<std::int16_t>(frameHeightTwips());
    pejiset(core::tuneActionOn(state_.table, state_.curPage, core::Arrival::opened));
}

void ALBUM::Form_Unload() {
    unmid();
    unwav();
}

void ALBUM::Label4_Click() {
    const core::NextPage next = core::nextPage(state_.curPage, state_.pageCount);
    // The core's rule gives the next page, and sets wrapped when that next page is page 1 again
    // after the last page.
    state_.curPage = static_cast<std::int16_t>(next.page);
    core::TuneAction tune = core::tuneActionOn(
        state_.table, state_.curPage, next.wrapped ? core::Arrival::wrap : core::Arrival::next);
    // The wrap stops the tune before the sound, as "次" always has; the page
    // then starts its own.
    if (next.wrapped && tune.stop) {
        // Clearing stop keeps pejiset from stopping the closed tune a second time.
        unmid();
        tune.stop = false;
    }
    unwav();
    pejiset(tune);
    // While turning by itself, each new page starts its sound and its own time.
    if (autoTurn_->isChecked()) startPageTime();
}

int ALBUM::pageTimeMs() const {
    std::optional<double> sound;
    // A sound field that names no file leaves the length unknown, and core::pageSeconds decides
    // the time from the default alone.
    if (const auto file = core::mediaFile(state_.albumDir, state_.table[state_.curPage].sound))
        sound = media::waveSeconds(*file);
    // Seconds become rounded milliseconds for the timer: 2.5 s gives 2500.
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

void ALBUM::pejiset(const core::TuneAction& tune) {
    const core::PageRecord& page = state_.table[state_.curPage];
    // The page is cleared first, then the tune is handled before the picture and the text are
    // shown.
    clearPage();
    // Stopping comes before starting, so a page that does both closes the old tune before it opens
    // its own under the same alias.
    if (tune.stop) unmid();
    if (tune.start) playmid();
    showPicture(state_.albumDir, page.image);
    showText(page.text);

    // Posted behind the repaint the page has just asked for (also of low
    // priority), so the decode never competes with showing this page.
    if (context_.prefetchPictures && !prefetchPosted_) {
        // Only one prefetch event is pending at a time; quick page turns share it, and it fetches
        // the page after whichever page is current when it arrives.
        prefetchPosted_ = true;
        QCoreApplication::postEvent(this, new QEvent(kPrefetchEvent), Qt::LowEventPriority);
    }
}

std::optional<std::string> ALBUM::commandPath(const std::string& name) const {
    // Joining an empty element adds the trailing separator, so an empty field names the media
    // folder itself.
    if (name.empty()) return (core::albumMediaFolder(state_.albumDir) / "").string();
    const auto file = core::mediaFile(state_.albumDir, name);
    if (!file) return std::nullopt;
    return file->string();
}

bool ALBUM::event(QEvent* event) {
    if (event->type() != kPrefetchEvent) return PageView::event(event);
    // Cleared first, so the next pejiset can post again.
    prefetchPosted_ = false;
    const int next = core::nextPage(state_.curPage, state_.pageCount).page;
    prefetchPicture(state_.albumDir, state_.table[next].image);
    return true;
}

void ALBUM::playmid() {
    const std::optional<std::string> path = commandPath(state_.table[state_.curPage].music);
    if (!path) return;
    // The path is quoted so spaces in it stay one argument; stopmid and unmid reach the tune
    // through the ongaku alias.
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
    const std::optional<std::string> path = commandPath(state_.table[state_.curPage].sound);
    if (!path) return;
    // Asynchronous, so the call returns while the sound plays.
    context_.media.sndPlaySound(*path, media::SND_ASYNC | media::SND_NODEFAULT);
}

void ALBUM::unwav() {
    // Playing no file stops whatever sound is playing.
    context_.media.sndPlaySound(std::nullopt, media::SND_ASYNC | media::SND_NODEFAULT);
}

} // namespace viewer
