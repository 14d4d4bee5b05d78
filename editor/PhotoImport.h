#pragma once
// Many photos at once: the files and folders given are sorted into the photos
// taken (each with the moment it was taken, read from its headers) and what
// is left out; the photos go onto pages (core/PhotoPlaces.h) in the order
// they were taken. No widgets but the import's own dialogs.
#include "photos/PhotoTime.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QMimeData;
class QProgressBar;
class QPushButton;
class QWidget;

namespace folvane {

struct TakenPhoto {
    QString file;
    photos::Moment moment;
};

struct GatheredPhotos {
    std::vector<TakenPhoto> photos; // in the order they were taken
    QStringList notPictures;        // files the picture box does not accept
    QStringList unreadable;         // pictures whose headers cannot be read
    QStringList folders;            // folders inside a folder given
    bool cancelled = false;
};

// File names with their runs of digits compared as numbers: IMG_2 before IMG_10.
bool naturalLess(const QString& a, const QString& b);

// The files given and the files of each folder given, their times read by
// read. Any thread: progress(done, total) is called after each file, and stop
// is looked at between files. A file whose reading fails in any way, even by
// an exception, is unreadable; nothing is thrown.
using Accepts = std::function<bool(const QString& file)>;
using ReadPhoto = std::function<photos::PhotoTime(const std::filesystem::path& file)>;
GatheredPhotos gatherPhotos(const QStringList& paths, const Accepts& accepts,
                            const std::function<void(int done, int total)>& progress,
                            const std::atomic<bool>& stop,
                            const ReadPhoto& read = photos::readPhotoTime);

// The local files and folders a drop carries when it is more than one file
// or holds a folder; empty for anything else (one file is the box's own).
QStringList manyLocalFiles(const QMimeData* data);

// One message naming how many of each kind were left out and the first few
// names; empty when nothing was.
QString notTakenMessage(const GatheredPhotos& gathered);

inline const QString kCarryTuneText = QStringLiteral("前のページの曲を続ける");

// 「写真をまとめて追加…」: picks files or a folder, and the tune option.
class ImportDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ImportDialog(QWidget* owner);
    void setChosen(const QStringList& paths);
    const QStringList& chosen() const { return chosen_; }
    bool carryTune() const;

  private:
    void pickFiles();
    void pickFolder();

    QStringList chosen_;
    QLabel* summary_;
    QCheckBox* carry_;
    QPushButton* ok_;
};

// Asked before photos dropped or chosen with the picture's browse button go
// after a page that plays a tune: the tune option, and the way back.
class CarryTuneQuestion : public QDialog {
    Q_OBJECT
  public:
    CarryTuneQuestion(QWidget* owner, int photoCount, int firstPage);
    bool carryTune() const;

  private:
    QCheckBox* carry_;
};

// The progress of reading the times, with 中止.
class ImportProgress : public QDialog {
    Q_OBJECT
  public:
    explicit ImportProgress(QWidget* owner);
    void setProgress(int done, int total);
    const std::atomic<bool>& stopped() const { return stop_; }
    // 中止, Esc, or closing the dialog: the dialog stays, and keeps the window
    // out of reach, until the file being read is done.
    void reject() override;

  private:
    QLabel* what_;
    QProgressBar* bar_;
    QPushButton* stopButton_;
    std::atomic<bool> stop_ = false;
};

} // namespace folvane
