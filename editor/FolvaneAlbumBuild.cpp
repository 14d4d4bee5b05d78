// Folvane: building the album folder from pages 1 to the page shown, then ending.
#include "core/PageRules.h"
#include "editor/Folvane.h"
#include "widgets/MessageBoxes.h"

#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>

namespace folvane {
namespace {

using namespace std::chrono_literals;

// A short build finishes before anything but the window is seen.
constexpr auto kProgressDelay = 500ms;

// Names the file being copied. It has no Cancel and cannot be closed: the build
// runs to its end in one go.
class BuildProgress : public QDialog {
  public:
    explicit BuildProgress(QWidget* owner) : QDialog(owner) {
        setObjectName(QStringLiteral("buildProgress"));
        setWindowTitle(QStringLiteral("アルバム作成"));
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        setWindowModality(Qt::WindowModal);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("アルバムを作成しています…"), this));
        file_ = new QLabel(this);
        file_->setObjectName(QStringLiteral("copying"));
        file_->setMinimumWidth(360);
        file_->setWordWrap(true);
        layout->addWidget(file_);
    }
    void setFile(const QString& file) { file_->setText(file); }
    void reject() override {}

  protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }

  private:
    QLabel* file_;
};

QString pageList(const std::vector<int>& pages) {
    return QString::fromStdString(core::pageList(pages));
}

QString droppedPagesQuestion(int pageCount, const std::vector<int>& later) {
    std::vector<int> album;
    for (int p = 1; p <= pageCount; ++p)
        album.push_back(p);
    return QStringLiteral("アルバムは %1 ページで作成します。\n"
                          "保存してある %2 ページはアルバムに入らず、失われます。\n"
                          "作成してよろしいですか？")
        .arg(pageList(album), pageList(later));
}

QString problemsText(const std::vector<albumbuild::Problem>& problems) {
    QString text = QStringLiteral("アルバムを作成できません。次の点を直してください。\n");
    for (const albumbuild::Problem& problem : problems)
        text += QStringLiteral("\n・") + QString::fromStdString(problem.message);
    return text;
}

QString failureText(const albumbuild::BuildResult& result) {
    QString text = QString::fromStdString(result.message);
    const QString file = QString::fromStdString(result.failedFile);
    if (!file.isEmpty() && !text.contains(file)) text += QStringLiteral("\nファイル: ") + file;
    return text + QStringLiteral("\nページはすべて残っています。");
}

} // namespace

void Folvane::Command10_Click() {
    // A recording under way is finished first, as unsound finishes it.
    if (recording()) stopRecording(recordingFile_);

    const int shown = state_.curPage;
    const bool dropShown = shownPageEmpty();
    const int pageCount = core::buildPageCount(shown, dropShown);
    if (pageCount == 0) {
        state_.curPage = 1; // nothing to build
        return;
    }
    if (!confirmDroppedPages(pageCount)) return;
    storeLastPage(dropShown);
    const albumbuild::BuildRequest request{
        state_.table, pageCount, std::filesystem::path(state_.startDir),
        albumbuild::viewerSource(state_.startDir, programDir_), state_.turns};
    if (!checkBuild(request) || !runBuild(request)) {
        keepEditing(shown);
        return;
    }
    dropDraft();
    programEnd_();
}

bool Folvane::confirmDroppedPages(int pageCount) {
    // Pages stored after the album's last page would be lost for good.
    const std::vector<int> later =
        core::storedPagesAfter(state_.table, pageCount, state_.blankPages);
    return later.empty() || messages_.confirm(droppedPagesQuestion(pageCount, later));
}

void Folvane::storeLastPage(bool dropShown) {
    if (dropShown)
        --state_.curPage;
    else
        kiroku();
}

bool Folvane::checkBuild(const albumbuild::BuildRequest& request) {
    const std::vector<albumbuild::Problem> problems = albumbuild::checkBuild(request);
    if (!problems.empty()) messages_.message(problemsText(problems));
    return problems.empty();
}

bool Folvane::runBuild(const albumbuild::BuildRequest& request) {
    const albumbuild::BuildResult result = runBuildWithProgress(request);
    if (!result.ok) messages_.message(failureText(result));
    return result.ok;
}

void Folvane::keepEditing(int shown) {
    // Undo the drop, so a later "前のページ" cannot store the empty boxes over
    // the page before.
    state_.curPage = static_cast<std::int16_t>(shown);
    setTitle();
}

albumbuild::BuildResult Folvane::runBuildWithProgress(const albumbuild::BuildRequest& request) {
    // The copying runs on a worker thread while this one repaints only: no
    // input is handled, closing is refused, and the progress shows once the
    // build has taken longer than a moment.
    building_ = true;
    BuildProgress progress(this);
    QTimer showLater;
    showLater.setSingleShot(true);
    connect(&showLater, &QTimer::timeout, &progress, &QDialog::show);
    const albumbuild::Progress report = [&progress](const std::filesystem::path& copying) {
        QMetaObject::invokeMethod(
            &progress,
            [&progress, file = QString::fromStdString(copying.string())] {
                progress.setFile(file);
            },
            Qt::QueuedConnection);
    };
    QFutureWatcher<albumbuild::BuildResult> watcher;
    QEventLoop loop;
    connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(
        [runner = buildRunner_, request, report] { return runner(request, report); }));
    showLater.start(kProgressDelay);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    building_ = false;
    return watcher.result();
}

} // namespace folvane
