#pragma once
// The album window's context menu items that hand the album to a program of
// the kit: the video, the web page and the PDF exports, and the sharing to
// phones. Each program runs as a child process, so the viewer itself never
// loads their libraries, and each item is offered only where its program is
// found.
#include "widgets/MessageBoxes.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QString>
#include <filesystem>
#include <functional>

class QWidget;

namespace viewer {

// What tells one export from the other: its program and its words.
struct ExportKind {
    const char* program;                     // in the kit and the package
    QString menuText;                        // the menu item
    QString title;                           // of the save and progress dialogs
    QString working;                         // the progress dialog's text
    QString filter;                          // the save dialog's file type
    QString suffix;                          // added to a name given without one
    QString suggested;                       // the file first suggested
    QStandardPaths::StandardLocation folder; // where it is suggested
    QString done;                            // %1: the file
    QString failed;
    // The program shows its own window, progress included: it is started with
    // the album folder alone and left to run (no file is asked for).
    bool ownWindow = false;
};
extern const ExportKind kVideoExport;
extern const ExportKind kWebExport;
extern const ExportKind kPdfExport;
// "スマートフォンで見る…": album-share, found the same way, in a window of its own.
extern const ExportKind kShareKind;

// The export program of the kit or package the viewer belongs to: beside the
// kit (the viewer is tool/album inside it), else the package's command; empty
// when neither is there.
std::filesystem::path findExporter(const std::filesystem::path& viewerDir, const ExportKind& kind);

// Runs one program of the kind given for the album window. An export: the save
// dialog, the progress dialog fed by the program's progress lines, its cancel
// and its end. A program with its own window: started and left to run.
class ExportRunner : public QObject {
    Q_OBJECT
  public:
    using AskFile = std::function<QString(QWidget* parent, const QString& suggested)>;

    ExportRunner(QWidget* window, std::filesystem::path exporter, AskFile askFile,
                 widgets::MessageBoxes& messages, const ExportKind& kind);
    ~ExportRunner() override;

    // Asks for the file (again after one of the album's own, which is
    // refused), then exports albumDir into it with a progress dialog.
    void start(const QString& albumDir);
    bool running() const { return process_ != nullptr; }
    QProgressDialog* progressDialog() const { return dialog_; }

  private:
    void readProgress();
    void finished(int exitCode, QProcess::ExitStatus status);
    void cancel();

    QWidget* window_;
    const ExportKind& kind_;
    std::filesystem::path exporter_;
    AskFile askFile_;
    widgets::MessageBoxes& messages_;
    QString output_;
    QString lastError_;
    bool cancelled_ = false;
    QProcess* process_ = nullptr;
    QPointer<QProgressDialog> dialog_;
};

// The save dialog of the running program for an export's file.
QString askExportFile(QWidget* parent, const QString& suggested, const ExportKind& kind);
inline QString askVideoFile(QWidget* parent, const QString& suggested) {
    return askExportFile(parent, suggested, kVideoExport);
}

} // namespace viewer
