#pragma once
// The album window: one page at a time, its picture fitted into the frame, its
// text beside it, its tune under the alias "ongaku" and its sound on demand.
#include "core/PageModel.h"
#include "core/PageTable.h"
#include "viewer/PageView.h"
#include "viewer/ViewerContext.h"

#include <QAction>
#include <QTimer>
#include <filesystem>
#include <optional>
#include <string>

namespace viewer {

class ExportRunner;

// The folder the album is read from, ending in the separator: the current
// directory, or the program's own folder when only that one holds data.pgb
// (file managers start programs in the home folder).
std::string chooseAlbumDir(const std::filesystem::path& currentDir,
                           const std::filesystem::path& programDir);

class ALBUM : public PageView {
    Q_OBJECT
  public:
    // Builds the window and loads it: the album is read and page 1 presented.
    explicit ALBUM(ViewerContext context, QWidget* parent = nullptr);

    const core::ViewerState& state() const { return state_; }
    // "動画に書き出す…" of the context menu; null when no export program was found.
    QAction* exportVideoAction() const { return exportVideo_; }
    ExportRunner* videoExport() const { return videoExport_; }
    // "ウェブページに書き出す…"; null when album-web was not found.
    QAction* exportWebAction() const { return exportWeb_; }
    ExportRunner* webExport() const { return webExport_; }
    // "PDF に書き出す…"; null when album-pdf was not found.
    QAction* exportPdfAction() const { return exportPdf_; }
    ExportRunner* pdfExport() const { return pdfExport_; }
    QAction* shareAction() const { return share_; }
    // "自動でめくる" of the context menu: off at every start, never kept.
    QAction* autoTurnAction() const { return autoTurn_; }
    // Turns the page when the page's time is up, while autoTurnAction is on.
    const QTimer& autoTurnTimer() const { return autoTimer_; }

  protected:
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void createExport();
    void wireEvents();

    void Form_Load();
    void Form_Unload();
    void Label4_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();

    void settei(); // read the album
    // Present page curPage: what the page does to the tune is tune, from the
    // core's rule for how the page was reached.
    void pejiset(const core::TuneAction& tune);

    void playmid(); // open and play the page's tune
    void stopmid(); // stop the tune, keep it open
    void unmid();   // stop and close the tune
    void playwav(); // play the page's sound
    void unwav();   // stop the sound

    // The path a tune or sound command names for a media field: the file in
    // "sozai", or the folder itself for an empty field; none for a name that
    // is not a plain file name, which is then treated as a missing file.
    std::optional<std::string> commandPath(const std::string& name) const;
    // While turning by itself: the page's sound starts with the page and the
    // page's time starts afresh.
    void startPageTime();
    int pageTimeMs() const; // the page's time when turning by itself

    ViewerContext context_;
    core::ViewerState state_;
    bool prefetchPosted_ = false;
    QAction* exportVideo_ = nullptr;
    ExportRunner* videoExport_ = nullptr;
    QAction* exportWeb_ = nullptr;
    ExportRunner* webExport_ = nullptr;
    QAction* exportPdf_ = nullptr;
    ExportRunner* pdfExport_ = nullptr;
    QAction* share_ = nullptr; // スマートフォンで見る…
    ExportRunner* shareRunner_ = nullptr;
    QAction* autoTurn_ = nullptr;
    QTimer autoTimer_;
};

} // namespace viewer
