// Folvane: building the album folder from pages 1 to the page shown, then ending.
#include "Folvane.h"
#include "MediaFiles.h"
#include "MessageBoxes.h"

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

// "3", "3～5", "3～5, 8": the pages, runs joined.
QString pageList(const std::vector<int>& pages) {
    QStringList parts;
    for (std::size_t i = 0; i < pages.size();) {
        std::size_t j = i;
        while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1)
            ++j;
        parts << (i == j ? QString::number(pages[i])
                         : QString::number(pages[i]) + u'～' + QString::number(pages[j]));
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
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
    const bool dropShown = boxesEmpty();
    const int pageCount = dropShown ? shown - 1 : shown;
    if (pageCount == 0) {
        state_.curPage = 1; // nothing to build
        return;
    }
    // Pages stored after the album's last page would be lost for good.
    const std::vector<int> later = storedPagesAfter(pageCount);
    if (!later.empty() && !messages_.confirm(droppedPagesQuestion(pageCount, later))) return;

    if (dropShown)
        --state_.curPage;
    else
        kiroku();
    const auto keepEditing = [this, shown] {
        // Undo the drop, so a later "前のページ" cannot store the empty boxes
        // over the page before.
        state_.curPage = static_cast<std::int16_t>(shown);
        setTitle();
    };

    const albumbuild::BuildRequest request{
        state_.table, pageCount, std::filesystem::path(state_.startDir),
        albumbuild::viewerSource(state_.startDir, media::programDir())};
    const std::vector<albumbuild::Problem> problems = albumbuild::checkBuild(request);
    if (!problems.empty()) {
        messages_.message(problemsText(problems));
        keepEditing();
        return;
    }
    const albumbuild::BuildResult result = runBuildWithProgress(request);
    if (!result.ok) {
        messages_.message(failureText(result));
        keepEditing();
        return;
    }
    programEnd_();
}

std::vector<int> Folvane::storedPagesAfter(int pageCount) const {
    std::vector<int> pages;
    for (int p = pageCount + 1; p <= core::kMaxEditorPage; ++p) {
        const core::PageRecord& row = state_.table[p];
        // A page stored with empty boxes holds nothing to lose; its music may
        // be the marker all the same.
        const bool holdsSomething = !row.image.empty() || !row.sound.empty() || !row.text.empty() ||
                                    (!row.music.empty() && row.music != core::kContinuationMarker);
        if (holdsSomething) pages.push_back(p);
    }
    return pages;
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
