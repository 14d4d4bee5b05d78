#pragma once
// "動画に書き出す…" in the album window's context menu: the kit's album-video
// program, run as a child process so the viewer itself never loads the video
// libraries. Offered only where that program is found.
#include "widgets/MessageBoxes.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QString>
#include <filesystem>
#include <functional>

class QWidget;

namespace viewer {

// The export program of the kit or package the viewer belongs to: beside the
// kit (the viewer is tool/album inside it), else the package's command; empty
// when neither is there.
std::filesystem::path findVideoExporter(const std::filesystem::path& viewerDir);

class VideoExport : public QObject {
    Q_OBJECT
  public:
    using AskFile = std::function<QString(QWidget* parent, const QString& suggested)>;

    VideoExport(QWidget* window, std::filesystem::path exporter, AskFile askFile,
                widgets::MessageBoxes& messages);
    ~VideoExport() override;

    // Asks for the file, then exports albumDir into it with a progress dialog.
    void start(const QString& albumDir);
    bool running() const { return process_ != nullptr; }
    QProgressDialog* progressDialog() const { return dialog_; }

  private:
    void readProgress();
    void finished(int exitCode, QProcess::ExitStatus status);
    void cancel();

    QWidget* window_;
    std::filesystem::path exporter_;
    AskFile askFile_;
    widgets::MessageBoxes& messages_;
    QString output_;
    QString lastError_;
    bool cancelled_ = false;
    QProcess* process_ = nullptr;
    QPointer<QProgressDialog> dialog_;
};

// The save dialog of the running program.
QString askVideoFile(QWidget* parent, const QString& suggested);

} // namespace viewer
