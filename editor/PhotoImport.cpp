/*
 * Sorts chosen files and folders into photos with the moment each was taken, files that are not
 * pictures, unreadable files and nested folders, then orders the photos by moment and by file
 * name. gatherPhotos does the reading: it lists only the top level of each folder given, checks
 * each file with accepts before read opens it, and reports progress and checks the stop flag
 * between files. notTakenMessage turns the lists of files left out into one message. ImportDialog
 * collects paths from its two pickers; ImportProgress owns the atomic stop flag that its reject
 * sets and the reading loop reads.
 */
#include "editor/PhotoImport.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

namespace folvane {
namespace {

// namesOf shows at most this many names per list; a list of 5 shows the first 3 and then the
// suffix.
constexpr int kNamesShown = 3; // of each kind left out

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Shows file names only, not full paths, in list order. An empty list gives an empty string, but
// notTakenMessage only calls it for a list that has entries.
QString namesOf(const QStringList& files) {
    QStringList names;
    for (const QString& file : files.mid(0, kNamesShown))
        names << QFileInfo(file).fileName();
    QString shown = names.join(QStringLiteral("、"));
    if (files.size() > kNamesShown) shown += QStringLiteral(" ほか");
    return shown;
}

} // namespace

// Walks both strings together. When both sides reach a digit run, the runs are compared by value:
// leading zeros are skipped, a longer remaining run is larger, and runs of equal length compare
// digit by digit. For "IMG_2" against "IMG_10", the runs "2" and "10" have lengths 1 and 2, so
// IMG_2 sorts first.
bool naturalLess(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            qsizetype endA = i, endB = j;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            // Leading zeros aside, the longer run is the larger number.
            qsizetype startA = i, startB = j;
            // Stops one digit short of the run's end, so "000" becomes "0" rather than an empty
            // run.
            while (startA + 1 < endA && a[startA] == u'0')
                ++startA;
            while (startB + 1 < endB && b[startB] == u'0')
                ++startB;
            const QStringView runA = QStringView(a).mid(startA, endA - startA);
            const QStringView runB = QStringView(b).mid(startB, endB - startB);
            if (runA.size() != runB.size()) return runA.size() < runB.size();
            if (const int order = runA.compare(runB); order != 0) return order < 0;
            // Equal values with different zero padding: "a1" sorts before "a01" because its whole
            // run is 1 character against 2.
            if (endA - i != endB - j) return endA - i < endB - j; // fewer zeros first
            i = endA;
            j = endB;
            continue;
        }
        // Other characters compare case-folded, so "a" and "A" tie here and are decided only by
        // the final comparison.
        const QChar x = a[i].toCaseFolded(), y = b[j].toCaseFolded();
        if (x != y) return x < y;
        ++i;
        ++j;
    }
    // One string has run out. The side with fewer characters left sorts first, so "IMG" sorts
    // before "IMG_1".
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    return a < b; // names that differ in case alone, in a fixed order
}

namespace {

// By moment, then by file name in natural order.
void sortByTime(std::vector<TakenPhoto>& photos) {
    // A stable sort keeps entries with an equal moment and an equal name in the order they were
    // gathered.
    std::stable_sort(photos.begin(), photos.end(), [](const TakenPhoto& a, const TakenPhoto& b) {
        if (a.moment != b.moment) return a.moment < b.moment;
        return naturalLess(QFileInfo(a.file).fileName(), QFileInfo(b.file).fileName());
    });
}

} // namespace

GatheredPhotos gatherPhotos(const QStringList& paths, const Accepts& accepts,
                            const std::function<void(int, int)>& progress,
                            const std::atomic<bool>& stop, const ReadPhoto& read) {
    GatheredPhotos gathered;
    QStringList files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Anything that is not a directory, including a path that no longer exists, goes straight
        // to the file list; accepts and read decide what becomes of it.
        if (!info.isDir()) {
            files << path;
            continue;
        }
        // A folder's own files and folders, never what lies further down.
        const QFileInfoList entries = QDir(path).entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (entry.fileName().startsWith(u'.')) continue; // hidden: not the user's photos
            if (entry.isDir())
                gathered.folders << entry.filePath();
            else
                files << entry.filePath();
        }
    }
    // Only the nested folders are sorted here, for the message; files keep their listing order
    // until the photos are sorted by time.
    std::sort(gathered.folders.begin(), gathered.folders.end(), naturalLess);
    // The total counts every file, not only pictures, so the bar also advances for files that are
    // rejected.
    const int total = int(files.size());
    int done = 0;
    for (const QString& file : files) {
        // Checked before each file. A cancel returns the lists gathered so far, with the photos
        // unsorted, so callers must check cancelled before using them.
        if (stop) {
            gathered.cancelled = true;
            return gathered;
        }
        if (!accepts(file)) {
            gathered.notPictures << file;
        } else {
            photos::PhotoTime time;
            try {
                // toStdString yields UTF-8, and u8path reads it as UTF-8, so non-ASCII file names
                // reach read intact.
                time = read(std::filesystem::u8path(file.toStdString()));
            } catch (...) {
                time.readable = false; // out of memory or any other failure: listed
            }
            if (time.readable)
                gathered.photos.push_back({file, time.moment});
            else
                gathered.unreadable << file;
        }
        // done runs from 1 to total. With no files at all, progress is never called.
        if (progress) progress(++done, total);
    }
    // Sorted once, after every file has been read, so the order does not depend on the order in
    // which files were read.
    sortByTime(gathered.photos);
    return gathered;
}

// Any URL that is not a local file rejects the whole drop. One plain file gives an empty list; one
// folder, or two files, gives every path.
QStringList manyLocalFiles(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    QStringList paths;
    bool folder = false;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile() || url.toLocalFile().isEmpty()) return {};
        paths << url.toLocalFile();
        folder = folder || QFileInfo(paths.back()).isDir();
    }
    // Parsed as (more than one path, or any folder) ? paths : empty.
    return paths.size() > 1 || folder ? paths : QStringList();
}

// Up to three lines in a fixed order: non-pictures, unreadable, folders. Each line has a count and
// up to kNamesShown names. The result is empty when all three lists are empty.
QString notTakenMessage(const GatheredPhotos& gathered) {
    QStringList lines;
    if (!gathered.notPictures.isEmpty())
        lines << QStringLiteral("画像ファイルではないファイル %1 個（%2）")
                     .arg(gathered.notPictures.size())
                     .arg(namesOf(gathered.notPictures));
    if (!gathered.unreadable.isEmpty())
        lines << QStringLiteral("画像を表示できないファイル %1 個（%2）")
                     .arg(gathered.unreadable.size())
                     .arg(namesOf(gathered.unreadable));
    if (!gathered.folders.isEmpty())
        lines << QStringLiteral("フォルダの中のフォルダ %1 個（%2）")
                     .arg(gathered.folders.size())
                     .arg(namesOf(gathered.folders));
    if (lines.isEmpty()) return {};
    return QStringLiteral("次のものはページにしませんでした。\n") + lines.join(u'\n');
}

// The add button starts disabled and is enabled only by setChosen with a non-empty list.
ImportDialog::ImportDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("photoImport"));
    setWindowTitle(QStringLiteral("写真をまとめて追加"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("写真 1 枚を 1 ページにして、撮影した順に並べます。"
                                  "\n写真のファイルか、写真のフォルダを選んで下さい。"),
                   this));
    auto* pickers = new QHBoxLayout;
    auto* files = new QPushButton(QStringLiteral("ファイルを選ぶ…"), this);
    files->setObjectName(QStringLiteral("pickFiles"));
    auto* folder = new QPushButton(QStringLiteral("フォルダを選ぶ…"), this);
    folder->setObjectName(QStringLiteral("pickFolder"));
    pickers->addWidget(files);
    pickers->addWidget(folder);
    layout->addLayout(pickers);
    summary_ = new QLabel(QStringLiteral("まだ何も選んでいません。"), this);
    summary_->setObjectName(QStringLiteral("chosen"));
    layout->addWidget(summary_);
    carry_ = new QCheckBox(kCarryTuneText, this);
    carry_->setObjectName(QStringLiteral("carryTune"));
    layout->addWidget(carry_);
    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QStringLiteral("追加"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    ok_->setEnabled(false);
    layout->addWidget(buttons);
    connect(files, &QPushButton::clicked, this, &ImportDialog::pickFiles);
    connect(folder, &QPushButton::clicked, this, &ImportDialog::pickFolder);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Replaces the whole selection. The folder wording appears only for exactly one path that is a
// directory; a folder plus a file is counted as 2 files. An empty list disables add.
void ImportDialog::setChosen(const QStringList& paths) {
    chosen_ = paths;
    ok_->setEnabled(!paths.isEmpty());
    if (paths.size() == 1 && QFileInfo(paths.front()).isDir())
        summary_->setText(QStringLiteral("フォルダ：%1").arg(paths.front()));
    else
        summary_->setText(QStringLiteral("ファイル %1 個").arg(paths.size()));
}

bool ImportDialog::carryTune() const {
    return carry_->isChecked();
}

void ImportDialog::pickFiles() {
    const QStringList files = QFileDialog::getOpenFileNames(
        this, QStringLiteral("写真を選ぶ"), QString(),
        QStringLiteral("写真 (*.jpg *.jpeg *.bmp *.gif *.png *.heic *.heif *.avif *.webp)"));
    // A cancelled picker returns an empty list, so the previous choice is kept.
    if (!files.isEmpty()) setChosen(files);
}

void ImportDialog::pickFolder() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("写真のフォルダ"));
    if (!folder.isEmpty()) setChosen({folder});
}

CarryTuneQuestion::CarryTuneQuestion(QWidget* owner, int photoCount, int firstPage)
    : QDialog(owner) {
    setObjectName(QStringLiteral("carryTuneQuestion"));
    setWindowTitle(QStringLiteral("写真をまとめて追加"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("写真 %1 枚を %2 ページから追加します。").arg(photoCount).arg(firstPage),
        this));
    carry_ = new QCheckBox(kCarryTuneText, this);
    carry_->setObjectName(QStringLiteral("carryTune"));
    layout->addWidget(carry_);
    auto* buttons = new QDialogButtonBox(this);
    // Made the default button, so Enter accepts the question.
    buttons->addButton(QStringLiteral("追加"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool CarryTuneQuestion::carryTune() const {
    return carry_->isChecked();
}

ImportProgress::ImportProgress(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("importProgress"));
    setWindowTitle(QStringLiteral("写真をまとめて追加"));
    // Window-modal, so the owner window takes no input while the photos are read.
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    what_ = new QLabel(QStringLiteral("写真の撮影日時を読んでいます…"), this);
    layout->addWidget(what_);
    bar_ = new QProgressBar(this);
    bar_->setMinimumWidth(320);
    layout->addWidget(bar_);
    auto* buttons = new QDialogButtonBox(this);
    stopButton_ = buttons->addButton(QStringLiteral("中止"), QDialogButtonBox::RejectRole);
    stopButton_->setObjectName(QStringLiteral("stop"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &ImportProgress::reject);
}

// The maximum is set on every call. A total of 0 with 0 done puts QProgressBar into its busy
// state.
void ImportProgress::setProgress(int done, int total) {
    bar_->setMaximum(total);
    bar_->setValue(done);
}

void ImportProgress::reject() {
    // Hidden now, the dialog would hand the window back while the worker
    // still reads: a second import or a close could start inside this one.
    // Whoever waits for the worker hides it.
    stop_ = true;
    what_->setText(QStringLiteral("中止しています…"));
    stopButton_->setEnabled(false);
}

} // namespace folvane
