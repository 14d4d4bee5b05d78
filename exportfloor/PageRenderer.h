#pragma once
// Draws album pages exactly as the album window shows them, at a pixel ratio
// given by the caller rather than the screen's: the viewer's page view is laid
// out off screen and drawn into an image. Lives on the GUI thread, like any
// widget; only the pictures are decoded ahead on a background thread.
//
// It draws for the exports: each page's frame shows the picture the floor's
// plan admitted, or the notice of a picture that cannot be shown, with the
// plan's warning told when the page is first drawn.
#include "core/AlbumFile.h"
#include "exportfloor/PageLook.h"
#include "exportfloor/PagePlan.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPlainTextEdit;

namespace viewer {
class PageView;
}

namespace exportfloor {

class PageRenderer {
  public:
    using Warn = std::function<void(const std::string&)>;

    // The pages of an album read from its folder; warn hears of pictures
    // refused for leading out of the album.
    explicit PageRenderer(const core::AlbumFolderRead& album, Warn warn = {});
    ~PageRenderer();
    PageRenderer(const PageRenderer&) = delete;
    PageRenderer& operator=(const PageRenderer&) = delete;

    QSize windowSize() const; // in logical pixels
    // How the page looks: the same for every page.
    const PageLook& look() const { return look_; }
    // The plan's pictures of every page the album may have, page p at p - 1.
    const std::vector<PagePicture>& pictures() const { return pictures_; }

    // Page p (from 1) as the window shows it, pixelRatio device pixels to a
    // window pixel; the picture is decoded for that many pixels. The image
    // carries no pixel ratio of its own.
    QImage render(int page, qreal pixelRatio);
    // Starts decoding page p's picture for that ratio, to be used by render.
    void prefetch(int page, qreal pixelRatio);
    // The in-frame notice shown by the last render, empty when the picture showed.
    QString pictureNotice() const;
    // The file of the picture the last render drew; none when it drew none.
    const std::optional<std::filesystem::path>& pictureFile() const { return pictureFile_; }
    // Where the last render fitted the picture in the frame.
    QRect pictureFit() const;
    // The text box as the last render left it, its text broken into lines.
    const QPlainTextEdit& textBox() const;
    // The notice the frame shows for a picture of that name that cannot be shown.
    std::string noticeOf(const std::string& name);
    // The text as the text box holds it.
    std::string heldText(const std::string& text);
    // The page view as the last render left it.
    const viewer::PageView& view() const { return *view_; }

  private:
    const core::PageRecord& row(int page) const;
    PagePicture& picture(int page);

    std::string albumDir_;
    core::PageTable table_;
    Warn warn_;
    std::vector<PagePicture> pictures_; // page p at p - 1; a warning is cleared once told
    std::optional<std::filesystem::path> pictureFile_;
    std::unique_ptr<viewer::PageView> view_;
    PageLook look_;
};

} // namespace exportfloor
