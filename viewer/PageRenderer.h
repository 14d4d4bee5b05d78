#pragma once
// Draws album pages exactly as the album window shows them, at a pixel ratio
// given by the caller rather than the screen's: the window itself is laid out
// off screen and drawn into an image. Lives on the GUI thread, like any widget;
// only the pictures are decoded ahead on a background thread.
#include "core/PageTable.h"
#include "viewer/ViewerContext.h"

#include <QImage>
#include <QSize>
#include <filesystem>
#include <memory>

namespace viewer {

class ALBUM;

class PageRenderer {
  public:
    // Reads the album in albumDir; a reading problem is told through messages.
    PageRenderer(const std::filesystem::path& albumDir, widgets::MessageBoxes& messages);
    ~PageRenderer();
    PageRenderer(const PageRenderer&) = delete;
    PageRenderer& operator=(const PageRenderer&) = delete;

    const core::PageTable& table() const;
    int pageCount() const;        // complete pages read
    std::string albumDir() const; // with its trailing separator
    QSize windowSize() const;     // in logical pixels

    // Page p (from 1) as the window shows it, pictureRatio device pixels to a
    // window pixel; the picture is decoded for that many pixels. The image
    // carries no pixel ratio of its own.
    QImage render(int page, qreal pixelRatio);
    // Starts decoding page p's picture for that ratio, to be used by render.
    void prefetch(int page, qreal pixelRatio);
    // The in-frame notice shown by the last render, empty when the picture showed.
    QString pictureNotice() const;
    // The window as the last render left it: its controls' places and the
    // lines its text box broke the text into.
    const ALBUM& window() const { return *window_; }

  private:
    std::unique_ptr<media::MediaPort> silence_;
    ALBUM* window_;
};

} // namespace viewer
