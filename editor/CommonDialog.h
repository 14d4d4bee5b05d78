#pragma once
// CommonDialog1: the file dialog of the editor. It keeps its file name between
// showings, and a cancel leaves that name as it was; the handlers empty it after
// every reading, so a cancelled dialog reports the empty name.
#include <QString>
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
    void setFileName(const QString& name) { fileName_ = name; }
    const QString& fileName() const { return fileName_; }

    // Modal; on a confirmed choice the file name becomes the chosen path.
    void showOpen() { show(false); }
    void showSave() { show(true); }

  protected:
    // The chosen path, or nothing on cancel.
    virtual std::optional<QString> ask(bool save) = 0;

  private:
    void show(bool save) {
        if (auto chosen = ask(save)) fileName_ = *chosen;
    }

    QString filter_;
    QString defaultExt_;
    QString fileName_;
};

// The filter text in the form QFileDialog reads: "description (p1 p2)", pairs
// separated by ";;". A bare ending such as "wav" becomes "*.wav".
QString qtFilter(const QString& filter);

// QFileDialog over the active window.
class FileDialog : public CommonDialog {
  protected:
    std::optional<QString> ask(bool save) override;

  private:
    QString directory_; // the folder shown last, offered again
};

} // namespace folvane
