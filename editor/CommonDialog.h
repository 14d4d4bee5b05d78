#pragma once
// CommonDialog1: the file dialog of the editor. It keeps its file name between
// showings, and a cancel leaves that name as it was; the handlers empty it after
// every reading, so a cancelled dialog reports the empty name.
#include <QString>
#include <QStringList>
#include <optional>

namespace folvane {

class CommonDialog {
  public:
    virtual ~CommonDialog() = default;

    // "description|patterns", patterns separated by ";" (e.g. "MIDファイル(mid)|*.mid").
    void setFilter(const QString& filter) { filter_ = filter; }
    const QString& filter() const { return filter_; }
    // Added to a name typed without an ending in the save dialog.
    void setDefaultExt(const QString& ext) { defaultExt_ = ext; }
    const QString& defaultExt() const { return defaultExt_; }
    void setFileName(const QString& name) {
        fileName_ = name;
        fileNames_.clear();
    }
    const QString& fileName() const { return fileName_; }
    // Every name of the last confirmed choice of several; the file name is the first.
    const QStringList& fileNames() const { return fileNames_; }

    // Modal; on a confirmed choice the file name becomes the chosen path.
    void showOpen() { show(false); }
    void showSave() { show(true); }
    // The open dialog that lets the user select several files at once.
    void showOpenMany() {
        if (auto chosen = askMany(); chosen && !chosen->isEmpty()) {
            fileName_ = chosen->front();
            fileNames_ = *chosen;
        }
    }

  protected:
    // The chosen path, or nothing on cancel.
    virtual std::optional<QString> ask(bool save) = 0;
    // The chosen paths of an open dialog for several files, or nothing on cancel.
    virtual std::optional<QStringList> askMany() {
        if (auto chosen = ask(false)) return QStringList{*chosen};
        return std::nullopt;
    }

  private:
    void show(bool save) {
        if (auto chosen = ask(save)) fileName_ = *chosen;
    }

    QString filter_;
    QString defaultExt_;
    QString fileName_;
    QStringList fileNames_;
};

// The filter text in the form QFileDialog reads: "description (p1 p2)", pairs
// separated by ";;". A bare ending such as "wav" becomes "*.wav".
QString qtFilter(const QString& filter);

// QFileDialog over the active window.
class FileDialog : public CommonDialog {
  protected:
    std::optional<QString> ask(bool save) override;
    std::optional<QStringList> askMany() override;

  private:
    std::optional<QStringList> run(bool save, bool many);
    QString directory_; // the folder shown last, offered again
};

} // namespace folvane
