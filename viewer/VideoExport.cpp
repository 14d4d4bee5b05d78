/*
 * Finds the album-video program and runs it as a child process, one export at a time, with a
 * window-modal progress dialog driven by the lines it prints. start asks for the output file,
 * opens the dialog and launches the process. readProgress moves the dialog, cancel terminates the
 * process, and finished, reached when the process ends or fails to start, removes the process and
 * dialog and reports the outcome unless the user cancelled. The destructor stops an export that is
 * still running.
 */
#include "viewer/VideoExport.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStandardPaths>
#include <algorithm>

namespace viewer {
namespace {

constexpr int kProgressSteps = 1000; // the exporter reports thousandths
constexpr int kStopWaitMs = 10000;   // for the exporter to remove its unfinished file

bool isProgram(const std::filesystem::path& file) {
    const QFileInfo info(QString::fromStdString(file.string()));
    return info.isFile() && info.isExecutable();
}

} // namespace

std::filesystem::path findVideoExporter(const std::filesystem::path& viewerDir) {
    if (!viewerDir.empty()) {
        // The kit's copy sits beside viewerDir in its parent folder: a viewer in /x/tool/album
        // looks for /x/tool/album-video.
        const std::filesystem::path kit = viewerDir.parent_path() / "album-video";
        if (isProgram(kit)) return kit;
    }
    const std::filesystem::path package = "/usr/bin/album-video";
    if (isProgram(package)) return package;
    return {};
}

QString askVideoFile(QWidget* parent, const QString& suggested) {
    QString file = QFileDialog::getSaveFileName(parent, QStringLiteral("動画に書き出す"), suggested,
                                                QStringLiteral("MP4 動画 (*.mp4)"));
    // A name typed without a suffix gets .mp4; a name with any other suffix is kept as typed.
    if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".mp4");
    return file;
}

VideoExport::VideoExport(QWidget* window, std::filesystem::path exporter, AskFile askFile,
                         widgets::MessageBoxes& messages)
    : QObject(window), window_(window), exporter_(std::move(exporter)),
      askFile_(std::move(askFile)), messages_(messages) {
    // An empty askFile falls back to the real save dialog.
    if (!askFile_) askFile_ = askVideoFile;
}

VideoExport::~VideoExport() {
    // The window closes while an export runs: it is given up, leaving no file.
    if (process_) {
        // Disconnecting first keeps finished from running during the waits below. terminate lets
        // the exporter remove its file, kill follows only when it has not ended within
        // kStopWaitMs, and the second wait lets the kill take effect.
        process_->disconnect(this);
        process_->terminate();
        if (!process_->waitForFinished(kStopWaitMs)) process_->kill();
        process_->waitForFinished(kStopWaitMs);
    }
}

void VideoExport::start(const QString& albumDir) {
    // A second start while an export runs does nothing.
    if (process_) return;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // Falls back to the home folder when the platform gives no Movies folder or that folder does
    // not exist.
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    const QString file = askFile_(window_, folder + QStringLiteral("/アルバム.mp4"));
    if (file.isEmpty()) return;
    output_ = file;
    cancelled_ = false;
    lastError_.clear();

    dialog_ = new QProgressDialog(QStringLiteral("動画を書き出しています…"),
                                  QStringLiteral("キャンセル"), 0, kProgressSteps, window_);
    dialog_->setWindowTitle(QStringLiteral("動画に書き出す"));
    dialog_->setWindowModality(Qt::WindowModal);
    // Shown at once. Auto close and auto reset are off because finished closes the dialog itself,
    // even at the full value.
    dialog_->setMinimumDuration(0);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setValue(0);
    dialog_->show();
    connect(dialog_, &QProgressDialog::canceled, this, &VideoExport::cancel);

    process_ = new QProcess(this);
    connect(process_, &QProcess::readyReadStandardOutput, this, &VideoExport::readProgress);
    connect(process_, &QProcess::finished, this, &VideoExport::finished);
    // A program that cannot start sends no finished signal. That error is turned into a call to
    // finished with exit code -1 and crash status, which is then reported as a failure.
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) finished(-1, QProcess::CrashExit);
    });
    process_->start(QString::fromStdString(exporter_.string()),
                    {QStringLiteral("--progress-lines"), QStringLiteral("--"), albumDir, file});
}

void VideoExport::readProgress() {
    // Only whole lines are read; a partial line waits for the next readyRead. A line "progress a b
    // c" shows a / b pages, and c, in thousandths clamped to 0..1000, sets the bar: "progress 3 12
    // 250" fills a quarter. Any other line is skipped.
    while (process_ && process_->canReadLine()) {
        const QStringList words = QString::fromUtf8(process_->readLine()).simplified().split(' ');
        if (words.size() != 4 || words[0] != QLatin1String("progress") || !dialog_) continue;
        dialog_->setLabelText(
            QStringLiteral("動画を書き出しています…（%1 / %2 ページ）").arg(words[1], words[2]));
        dialog_->setValue(std::clamp(words[3].toInt(), 0, kProgressSteps));
    }
}

void VideoExport::cancel() {
    // cancelled_ keeps finished silent, and a second cancel does nothing.
    if (!process_ || cancelled_) return;
    cancelled_ = true;
    // The exporter removes its unfinished file when told to stop.
    process_->terminate();
}

void VideoExport::finished(int exitCode, QProcess::ExitStatus status) {
    // process_ is null after the first call, so a later call does nothing.
    if (!process_) return;
    // Standard error is read before the process is handed to deleteLater; its last line becomes
    // the reason shown.
    const QStringList errors =
        QString::fromUtf8(process_->readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    process_->deleteLater();
    process_ = nullptr;
    if (dialog_) {
        // Disconnecting before close keeps the dialog's canceled signal, which closing emits, from
        // reaching cancel.
        dialog_->disconnect(this);
        dialog_->close();
        dialog_->deleteLater();
    }
    if (cancelled_) return;
    if (status == QProcess::NormalExit && exitCode == 0) {
        messages_.message(
            QStringLiteral("動画を書き出しました: %1").arg(QDir::toNativeSeparators(output_)));
        return;
    }
    QString why = errors.isEmpty() ? QString() : errors.last();
    // Drops the program's "album-video: " prefix, 13 characters, from the reason.
    if (why.startsWith(QLatin1String("album-video: "))) why = why.mid(13);
    messages_.message(QStringLiteral("動画を書き出せませんでした。") +
                      (why.isEmpty() ? QString() : "\n" + why));
}

} // namespace viewer
