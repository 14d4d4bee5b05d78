/*
 * Finds the kit's export programs, describes each kind of export, and runs one for the album
 * window. For a kind with its own window, start launches the program detached and forgets it. For
 * the other kinds, start asks for a file, refusing the album's own files, then shows a
 * window-modal progress dialog and starts a QProcess. readProgress feeds the program's progress
 * lines into the dialog, cancel terminates the process, and finished tears down the process and
 * the dialog and reports the result, using the last line of standard error on failure. process_
 * being non-null is what marks a run in progress, and the destructor ends any run still going.
 */
#include "viewer/ExportRunner.h"

#include "core/AlbumLayout.h"
#include "core/ExportProgram.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStandardPaths>
#include <algorithm>

namespace viewer {
namespace {

// Used twice in the destructor: after terminate the exporter gets this long to end, and after kill
// this long again.
constexpr int kStopWaitMs = 10000; // for the exporter to remove its unfinished file

bool isProgram(const std::filesystem::path& file) {
    const QFileInfo info(QString::fromStdString(file.string()));
    // A candidate that is a folder, or a file that cannot be executed, is skipped.
    return info.isFile() && info.isExecutable();
}

} // namespace

const ExportKind kVideoExport{core::kVideoExporterName,
                              QStringLiteral("動画に書き出す…"),
                              QStringLiteral("動画に書き出す"),
                              QStringLiteral("動画を書き出しています…"),
                              QStringLiteral("MP4 動画 (*.mp4)"),
                              QStringLiteral("mp4"),
                              QStringLiteral("アルバム.mp4"),
                              QStandardPaths::MoviesLocation,
                              QStringLiteral("動画を書き出しました: %1"),
                              QStringLiteral("動画を書き出せませんでした。")};

const ExportKind kWebExport{core::kWebExporterName,
                            QStringLiteral("ウェブページに書き出す…"),
                            QStringLiteral("ウェブページに書き出す"),
                            QStringLiteral("ウェブページを書き出しています…"),
                            QStringLiteral("ウェブページ (*.html)"),
                            QStringLiteral("html"),
                            QStringLiteral("アルバム.html"),
                            QStandardPaths::DocumentsLocation,
                            QStringLiteral("ウェブページを書き出しました: %1"),
                            QStringLiteral("ウェブページを書き出せませんでした。")};

const ExportKind kPdfExport{core::kPdfExporterName,
                            QStringLiteral("PDF に書き出す…"),
                            QStringLiteral("PDF に書き出す"),
                            QStringLiteral("PDF を書き出しています…"),
                            QStringLiteral("PDF (*.pdf)"),
                            QStringLiteral("pdf"),
                            QStringLiteral("アルバム.pdf"),
                            QStandardPaths::DocumentsLocation,
                            QStringLiteral("PDF を書き出しました: %1"),
                            QStringLiteral("PDF を書き出せませんでした。")};

// Only the menu text, title and failure text are set; a program with its own window needs no save
// or progress dialog texts.
const ExportKind kShareKind{core::kShareProgramName,
                            QStringLiteral("スマートフォンで見る…"),
                            QStringLiteral("スマートフォンで見る"),
                            {},
                            {},
                            {},
                            {},
                            QStandardPaths::HomeLocation,
                            {},
                            QStringLiteral("スマートフォンで見られるようにできませんでした。"),
                            true};

std::filesystem::path findExporter(const std::filesystem::path& viewerDir, const ExportKind& kind) {
    // The first candidate that is an executable file wins; an empty path leaves the item out of
    // the menu.
    for (const std::filesystem::path& program : core::exporterCandidates(viewerDir, kind.program))
        if (isProgram(program)) return program;
    return {};
}

QString askExportFile(QWidget* parent, const QString& suggested, const ExportKind& kind) {
    QString file = QFileDialog::getSaveFileName(parent, kind.title, suggested, kind.filter);
    // A suffix is added only when the name has none, so "アルバム" becomes "アルバム.mp4" while "a.mov" is
    // kept; a cancelled dialog returns an empty name.
    if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty()) file += "." + kind.suffix;
    return file;
}

ExportRunner::ExportRunner(QWidget* window, std::filesystem::path exporter, AskFile askFile,
                           widgets::MessageBoxes& messages, const ExportKind& kind)
    : QObject(window), window_(window), kind_(kind), exporter_(std::move(exporter)),
      askFile_(std::move(askFile)), messages_(messages) {
    if (!askFile_)
        askFile_ = [this](QWidget* parent, const QString& suggested) {
            return askExportFile(parent, suggested, kind_);
        };
}

ExportRunner::~ExportRunner() {
    // The window closes while an export runs: it is given up, leaving no file.
    if (process_) {
        // Disconnected first, so the process ending here never reaches finished while the runner
        // is being destroyed.
        process_->disconnect(this);
        process_->terminate();
        // terminate gives the exporter a chance to remove its unfinished file; kill is used only
        // when it has not ended within the wait.
        if (!process_->waitForFinished(kStopWaitMs)) process_->kill();
        process_->waitForFinished(kStopWaitMs);
    }
}

void ExportRunner::start(const QString& albumDir) {
    // One run at a time per runner.
    if (process_) return;
    if (kind_.ownWindow) {
        // The "--" stops the program from reading an album folder whose name starts with a dash as
        // an option. Only a failure to launch is reported, and process_ stays null.
        if (!QProcess::startDetached(QString::fromStdString(exporter_.string()),
                                     {QStringLiteral("--"), albumDir}))
            messages_.message(kind_.failed);
        return;
    }
    QString folder = QStandardPaths::writableLocation(kind_.folder);
    // Falls back to the home folder when the standard folder is unknown or missing.
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    QString file;
    // A name that would write over the album is refused, and asked for again.
    for (;;) {
        file = askFile_(window_, folder + "/" + kind_.suggested);
        // An empty name means the dialog was cancelled, and nothing runs.
        if (file.isEmpty()) return;
        if (!core::isAlbumOwnFile(albumDir.toStdString(), file.toStdString())) break;
        messages_.message(QString::fromStdString(core::albumOwnFileText(file.toStdString())));
    }
    output_ = file;
    cancelled_ = false;
    lastError_.clear();

    dialog_ = new QProgressDialog(kind_.working, QStringLiteral("キャンセル"), 0,
                                  core::kProgressSteps, window_);
    dialog_->setWindowTitle(kind_.title);
    // Window-modal, so only the album window is blocked while the export runs.
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setMinimumDuration(0);
    // Without these, reaching the maximum would hide or reset the dialog; it closes only in
    // finished.
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setValue(0);
    dialog_->show();
    connect(dialog_, &QProgressDialog::canceled, this, &ExportRunner::cancel);

    process_ = new QProcess(this);
    connect(process_, &QProcess::readyReadStandardOutput, this, &ExportRunner::readProgress);
    connect(process_, &QProcess::finished, this, &ExportRunner::finished);
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // When the program fails to start, QProcess reports an error but no finished signal, so
        // finished is called here with a crash status and the failure message appears.
        if (error == QProcess::FailedToStart) finished(-1, QProcess::CrashExit);
    });
    process_->start(
        QString::fromStdString(exporter_.string()),
        {QString::fromUtf8(core::kProgressLinesOption), QStringLiteral("--"), albumDir, file});
}

void ExportRunner::readProgress() {
    // Only complete lines are read, so a partial line waits for the next signal.
    while (process_ && process_->canReadLine()) {
        const QByteArray line = process_->readLine();
        const auto progress = core::readProgressLine(std::string_view(line.data(), line.size()));
        // Lines that are not progress lines are skipped, as is any line once the dialog is gone.
        if (!progress || !dialog_) continue;
        dialog_->setLabelText(
            kind_.working +
            QStringLiteral("（%1 / %2 ページ）").arg(progress->pagesDone).arg(progress->pageCount));
        dialog_->setValue(progress->steps);
    }
}

void ExportRunner::cancel() {
    // A second cancel is ignored; cancelled_ also keeps finished from showing any message.
    if (!process_ || cancelled_) return;
    cancelled_ = true;
    // The exporter removes its unfinished file when told to stop.
    process_->terminate();
}

void ExportRunner::finished(int exitCode, QProcess::ExitStatus status) {
    // Once the process is cleared, a later call does nothing.
    if (!process_) return;
    const QStringList errors =
        QString::fromUtf8(process_->readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    // Deleted later, because this runs inside one of the process's own signals.
    process_->deleteLater();
    process_ = nullptr;
    if (dialog_) {
        // Disconnected before closing, because a closing progress dialog emits canceled, which
        // would otherwise reach cancel.
        dialog_->disconnect(this);
        dialog_->close();
        dialog_->deleteLater();
    }
    if (cancelled_) return;
    if (status == QProcess::NormalExit && exitCode == 0) {
        messages_.message(kind_.done.arg(QDir::toNativeSeparators(output_)));
        return;
    }
    const QString why =
        errors.isEmpty()
            ? QString()
            : QString::fromStdString(core::messageText(kind_.program, errors.last().toStdString()));
    messages_.message(kind_.failed + (why.isEmpty() ? QString() : "\n" + why));
}

} // namespace viewer
