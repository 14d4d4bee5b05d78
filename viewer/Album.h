#pragma once
// The album window: one page at a time, its picture fitted into the frame, its
// text beside it, its tune under the alias "ongaku" and its sound on demand.
#include "core/PageTable.h"
#include "viewer/ViewerContext.h"
#include "widgets/ClickLabel.h"
#include "widgets/PictureBox.h"
#include "widgets/PictureLoader.h"
#include "widgets/PicturePrefetch.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <optional>
#include <string>

namespace viewer {

class VideoExport;

// The folder the album is read from, ending in the separator: the current
// directory, or the program's own folder when only that one holds data.pgb
// (file managers start programs in the home folder).
std::string chooseAlbumDir(const std::filesystem::path& currentDir,
                           const std::filesystem::path& programDir);

class ALBUM : public QWidget {
    Q_OBJECT
  public:
    // Builds the window and loads it: the album is read and page 1 presented.
    explicit ALBUM(ViewerContext context, QWidget* parent = nullptr);

    const core::ViewerState& state() const { return state_; }
    // The notice shown in the frame when a page's picture cannot be shown.
    const QLabel* pictureNotice() const { return pictureNotice_; }
    // The decode of the next page's picture, started once each page is painted.
    widgets::PicturePrefetch& picturePrefetch() { return prefetch_; }
    // "動画に書き出す…" of the context menu; null when no export program was found.
    QAction* exportVideoAction() const { return exportVideo_; }
    VideoExport* videoExport() const { return videoExport_; }
    // "ウェブページに書き出す…"; null when album-web was not found.
    QAction* exportWebAction() const { return exportWeb_; }
    VideoExport* webExport() const { return webExport_; }
    // "自動でめくる" of the context menu: off at every start, never kept.
    QAction* autoTurnAction() const { return autoTurn_; }
    // Turns the page when the page's time is up, while autoTurnAction is on.
    const QTimer& autoTurnTimer() const { return autoTimer_; }

    QPushButton* Command1;       // "再生": play the page's tune
    QPushButton* Command2;       // "停止": stop the tune
    QPushButton* Command3;       // "再生": play the page's sound
    QPushButton* Command4;       // "停止": stop the sound
    QPlainTextEdit* Text1;       // the page text
    QLabel* Label2;              // "音楽"
    QLabel* Label3;              // "WAV"
    widgets::ClickLabel* Label4; // "次": the next page, after the last page the first
    QFrame* Frame1;              // holds the picture
    widgets::PictureBox* Image1; // the page's picture, fitted into Frame1

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    friend class PageRenderer;

    void createControls();
    void wireEvents();

    void Form_Load();
    void Form_Unload();
    void Label4_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();

    void settei();  // read the album
    void pejiset(); // present page curPage

    void playmid(); // open and play the page's tune
    void stopmid(); // stop the tune, keep it open
    void unmid();   // stop and close the tune
    void playwav(); // play the page's sound
    void unwav();   // stop the sound

    // The file of a media name inside "sozai"; none for a name that is not a
    // plain file name, which is then treated as a missing file.
    std::optional<std::string> mediaPath(const std::string& name) const;
    // The one place a page's picture is read, decoded for the frame.
    widgets::LoadedPicture loadPagePicture(const std::string& name);
    // Starts decoding the picture of the page "次" will show.
    void prefetchNextPicture();
    void showPictureNotice(const std::string& name);
    // While turning by itself: the page's sound starts with the page and the
    // page's time starts afresh.
    void startPageTime();
    int pageTimeMs() const; // the page's time when turning by itself
    // The pixel ratio pictures are decoded for: the screen's, unless a renderer set one.
    qreal pictureRatio() const { return pixelRatio_ > 0 ? pixelRatio_ : devicePixelRatioF(); }

    ViewerContext context_;
    core::ViewerState state_;
    QPixmap background_;
    QLabel* pictureNotice_;
    bool prefetchPosted_ = false;
    qreal pixelRatio_ = 0;
    QAction* exportVideo_ = nullptr;
    QAction* autoTurn_ = nullptr;
    QTimer autoTimer_;
    VideoExport* videoExport_ = nullptr;
    QAction* exportWeb_ = nullptr;
    VideoExport* webExport_ = nullptr;
    widgets::PicturePrefetch prefetch_; // last: it waits for its decode before the rest goes
};

} // namespace viewer
