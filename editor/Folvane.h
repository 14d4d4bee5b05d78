#pragma once
// Folvane, the editor's one window: the page being edited in four text boxes,
// browse, preview and record buttons, page navigation and the album build.
// The class is spread over files by concern, and only these:
//   FolvaneWindow.cpp     layout, wiring, start-up, unsound
//   FolvanePages.cpp      storing the page shown, moving between pages
//   FolvaneMedia.cpp      choosing the media, the preview, playing and stopping
//   FolvaneRecording.cpp  recording a new sound
//   FolvanePageOrder.cpp  inserting, removing and moving pages
//   FolvaneDraft.cpp      the draft of an unfinished session and its restore
//   FolvaneReopen.cpp     opening the album built in the start folder again
//   FolvaneAlbumBuild.cpp building the album folder
//   FolvaneImport.cpp     many photos at once; undoing the last page operation
//   FolvaneTurn.cpp       turning the picture of the page shown or of pages chosen
#include "albumbuild/AlbumBuild.h"
#include "core/PageTable.h"
#include "photos/PhotoTime.h"

#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

class QCloseEvent;
class QContextMenuEvent;
class QMenu;
class QFrame;
class QLabel;
class QPaintEvent;
class QPushButton;
class QTimer;

namespace core {
struct Draft;
}
namespace media {
class MediaPort;
}
namespace widgets {
class ClickLabel;
class MessageBoxes;
class PictureBox;
struct LoadedPicture;
} // namespace widgets

class QThreadPool;

namespace folvane {

struct BrowseRule;
class CommonDialog;
class DraftStore;
struct GatheredPhotos;
class PageList;
class TextBox;

// What the editor takes from outside: the media, the file dialog, the message
// boxes and the program's own folder (where an installed kit keeps its viewer).
// Made in main; tests put doubles in.
struct FolvaneContext {
    media::MediaPort& media;
    CommonDialog& commonDialog1;
    widgets::MessageBoxes& messages;
    std::filesystem::path programDir = {};
    // Where the draft of an unfinished session is kept; none when empty.
    std::filesystem::path draftFolder = {};
};

inline const QString kRecordCaption = QStringLiteral("録音");         // Command8 idle
inline const QString kStopSaveCaption = QStringLiteral("ｽﾄｯﾌﾟ/SAVE"); // Command8 recording

// The editor's icon, on its window and its dialogs.
QIcon programIcon();

class Folvane : public QWidget {
    Q_OBJECT
  public:
    // Runs the start-up (Form_Load) in the current directory.
    explicit Folvane(const FolvaneContext& context, QWidget* parent = nullptr);
    ~Folvane() override;

    const core::EditorState& state() const { return state_; }

    // How a successful build ends the program: at once, without the unload
    // handler. Tests put something observable in its place.
    using ProgramEnd = std::function<void()>;
    void setProgramEnd(ProgramEnd end) { programEnd_ = std::move(end); }
    // The build itself, run off the window's thread; tests slow it or break it.
    using BuildRunner = std::function<albumbuild::BuildResult(const albumbuild::BuildRequest&,
                                                              const albumbuild::Progress&)>;
    void setBuildRunner(BuildRunner runner) { buildRunner_ = std::move(runner); }
    // How the import reads each photo, off the window's thread; tests hold it up.
    using PhotoReader = std::function<photos::PhotoTime(const std::filesystem::path&)>;
    void setPhotoReader(PhotoReader reader) { photoReader_ = std::move(reader); }
    // The draft on disk, null without a draft folder.
    DraftStore* draftStore() const { return draft_.get(); }
    // Waits for the picture preview under way, if any, and shows it.
    void settlePreview();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The first showing asks the start-up question, over the window itself.
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void createControls();
    void wire();

    // Start-up and close.
    void Form_Load();
    void offerAlbum(); // asks to open the album in the start folder, and opens it
    void Form_Unload();
    void unsound(); // stops the tune preview, the sound and any recording

    // The draft.
    void startDraft(const std::filesystem::path& folder);
    bool offerDraft(); // asks to go on with an unfinished session; true when restored
    void restoreDraft(const core::Draft& draft);
    core::Draft draftOfNow() const;
    void draftSoon(); // after a change: written within moments
    void draftNow();  // after a page change
    void keepDraftForNextStart();
    void dropDraft(); // after the album was built
    // Tells the user once that the draft cannot be written, and once that it
    // can again (no error).
    void draftWorkingChanged(const std::error_code& error);
    // The recording a crash interrupted: to its file when none is there yet.
    void restoreRecording(const std::string& file);

    // Pages.
    void kiroku(); // stores the boxes into row curPage and lastStoredRow
    void loadPage();
    void setTitle();
    bool boxesEmpty() const;
    bool shownPageEmpty() const; // empty boxes on a page that is no blank page of the album
    void Command9_Click();       // "次のページ": store this page, go to the next
    void Command11_Click();      // "前のページ": store this page, go to the previous
    void Label1_DblClick();      // repeat the last stored picture
    void Label2_DblClick();      // repeat the last stored tune
    void Label3_DblClick();      // repeat the last stored sound

    // Pages in any order: the window's context menu and its Alt keys.
    void createPageMenu();
    void storeBeforeReorder();
    void showReordered();
    void insertPageShown(); // an empty page before the page shown
    void removePageShown(); // after a question naming what it holds
    void movePageEarlier();
    void movePageLater();
    void showPageList();                      // "ページ一覧…"
    bool removePage(int page);                // after the question; false when the user keeps it
    bool removePages(std::vector<int> pages); // after one question; false when kept

    // Many photos at once, and the way back from a page operation.
    void createPhotoImport();
    void showImportDialog(); // "写真をまとめて追加…"
    // The files and folders given, one page per photo in the order taken;
    // carryTune unset asks when a tune plays before the new pages.
    void importPhotos(const QStringList& paths, std::optional<bool> carryTune);
    GatheredPhotos gatherWithProgress(const QStringList& paths);
    void placeGathered(const GatheredPhotos& gathered, std::optional<bool> carryTune);
    bool acceptsPicture(const QString& name) const; // by its ending, as Command1 checks it
    void pageOperationDone(const core::EditorState& before);
    void undoPageOperation(); // "ページ操作を元に戻す"
    void showPagesAgain();    // the page shown, and the page list when open

    // Turning pictures: "左に回転" and "右に回転" (quarterTurns -1 and 1).
    void createTurnActions();
    void turnShownPicture(int quarterTurns);
    void turnPages(const std::vector<int>& pages, int quarterTurns); // from the page list
    // Each picture turned once, or, when one cannot be, none after telling why.
    bool turnPictures(const std::vector<std::string>& paths, int quarterTurns);
    void showPreviewTurned(); // the preview decoded last, with its picture's turn now

    // Media choice and preview. A name comes from a browse dialog or a drop.
    QString browse(const BrowseRule& rule);                  // the name the dialog reports
    QString checked(const BrowseRule& rule, QString chosen); // empty after the refusal
    void pictureChosen(const QString& name);                 // into Text1, then the preview
    void tuneChosen(const QString& name);  // into Text2, then the tune preview stops
    void soundChosen(const QString& name); // into Text3
    void Command1_Click();                 // browse for a picture
    void Command2_Click();                 // browse for a MIDI file
    void Command3_Click();                 // browse for a WAV file
    void vijyual();                        // the picture of Text1, fitted into Frame1
    // The preview decoded for generation; dropped when another was asked since.
    void showPreview(unsigned generation, const QString& path,
                     const widgets::LoadedPicture& picture, float frameWidth, float frameHeight);
    void Command4_Click(); // play the tune
    void Command5_Click(); // stop the tune
    void Command6_Click(); // play the sound
    void Command7_Click(); // stop the sound

    // Recording.
    void Command8_Click(); // start a recording, or stop and save it
    bool recording() const;
    void startRecording();
    void stopRecording(const QString& file);
    void setRecordIdle();
    std::filesystem::path recordingSpool() const; // empty without a draft

    // Album build.
    void Command10_Click(); // "アルバム作成": store this page, build the album, end
    bool confirmDroppedPages(int pageCount); // false when the user keeps them
    void storeLastPage(bool dropShown);
    bool checkBuild(const albumbuild::BuildRequest& request); // false after telling why
    bool runBuild(const albumbuild::BuildRequest& request);   // false after telling why
    void keepEditing(int shown);                              // after a refused or failed build
    albumbuild::BuildResult runBuildWithProgress(const albumbuild::BuildRequest& request);

    media::MediaPort& media_;
    CommonDialog& CommonDialog1;
    widgets::MessageBoxes& messages_;
    std::filesystem::path programDir_;
    std::filesystem::path draftFolder_;
    std::unique_ptr<DraftStore> draft_;
    QTimer* draftTimer_ = nullptr;
    QMenu* pageMenu_ = nullptr;
    QMenu* pictureMenu_ = nullptr; // the preview's: the turns
    PageList* pageList_ = nullptr;
    core::EditorState state_;
    // The pages before and after the last page operation: undone only while
    // the pages are still as it left them.
    struct PageUndo {
        core::EditorState before;
        core::EditorState after;
    };
    std::optional<PageUndo> pageUndo_;
    core::PageRecord lastStoredBefore_; // row 101 before the page shown was stored for an operation
    QString recordingFile_; // the name confirmed in the save dialog when the recording started
    bool asked_ = false;    // the start-up question, once
    bool building_ = false; // closing is refused while the album is being built
    ProgramEnd programEnd_;
    BuildRunner buildRunner_;
    PhotoReader photoReader_ = photos::readPhotoTime;

    widgets::ClickLabel* Label1 = nullptr;
    widgets::ClickLabel* Label2 = nullptr;
    widgets::ClickLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    TextBox* Text1 = nullptr;
    TextBox* Text2 = nullptr;
    TextBox* Text3 = nullptr;
    TextBox* Text4 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command5 = nullptr;
    QPushButton* Command6 = nullptr;
    QPushButton* Command7 = nullptr;
    QPushButton* Command8 = nullptr;
    QPushButton* Command9 = nullptr;
    QPushButton* Command10 = nullptr;
    QPushButton* Command11 = nullptr;
    QFrame* Frame1 = nullptr;
    widgets::PictureBox* Image1 = nullptr;
    QLabel* pictureNotice_ = nullptr; // inside Frame1 when Text1 names no loadable picture
    // Pictures are decoded off the window's thread, one at a time; each new
    // preview asked for makes the ones before it stale.
    std::shared_ptr<std::atomic<unsigned>> previewGeneration_ =
        std::make_shared<std::atomic<unsigned>>(0);
    std::unique_ptr<QThreadPool> previewDecoder_;
    // The preview as decoded, before its turn, so a turn shows at once; the
    // frame's size in twips with it.
    struct ShownPreview {
        QString path;
        QImage image;
        QSize naturalSize;
        float frameWidth = 0, frameHeight = 0;
    };
    ShownPreview shownPreview_;
};

} // namespace folvane
