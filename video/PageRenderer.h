#pragma once
// Draws album pages exactly as the album window shows them, at a pixel ratio
// given by the caller rather than the screen's: the viewer's page view is laid
// out off screen and drawn into an image. Lives on the GUI thread, like any
// widget; only the pictures are decoded ahead on a background thread.
#include "core/AlbumFile.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <memory>

namespace viewer {
class PageView;
}

namespace video {

class PageRenderer {
  public:
    // The pages of an album read from its folder.
    explicit PageRenderer(const core::AlbumFolderRead& album);
    ~PageRenderer();
    PageRenderer(const PageRenderer&) = delete;
    PageRenderer& operator=(const PageRenderer&) = delete;

    QSize windowSize() const; // in logical pixels

    // Page p (from 1) as the window shows it, pixelRatio device pixels to a
    // window pixel; the picture is decoded for that many pixels. The image
    // carries no pixel ratio of its own.
    QImage render(int page, qreal pixelRatio);
    // Starts decoding page p's picture for that ratio, to be used by render.
    void prefetch(int page, qreal pixelRatio);
    // The in-frame notice shown by the last render, empty when the picture showed.
    QString pictureNotice() const;
    // The page view as the last render left it: where its controls lie and how
    // its text box broke the text into lines.
    const viewer::PageView& view() const { return *view_; }

  private:
    const core::PageRecord& row(int page) const;

    std::string albumDir_;
    core::PageTable table_;
    std::unique_ptr<viewer::PageView> view_;
};

} // namespace video
