/*
 * Builds an ALBUM window with silent media and picture prefetching turned off, shows it off screen
 * so its controls get laid out, and paints chosen pages of it into images. render puts the pixel
 * ratio and page into the window's state, calls pejiset, then paints the whole window. prefetch
 * starts the window's own decoder on a page's picture for a ratio, so that a later render can take
 * the decoded picture. The accessors read the window's state as the constructor's reading left it.
 */
#include "viewer/PageRenderer.h"

#include "viewer/Album.h"

#include <QPainter>

namespace viewer {
namespace {

// The window's tune and sound calls go nowhere: a drawing makes no sound.
class SilentMedia : public media::MediaPort {
  public:
    media::Result mciSendString(std::string_view) override { return {}; }
    media::Result sndPlaySound(std::optional<std::string_view>, unsigned) override { return {}; }
};

} // namespace

PageRenderer::PageRenderer(const std::filesystem::path& albumDir, widgets::MessageBoxes& messages)
    : silence_(std::make_unique<SilentMedia>()) {
    // The context refers to silence_, so silence_ is made in the initializer list before the
    // window. The destructor body deletes the window before the unique_ptr member is destroyed.
    ViewerContext context{*silence_, messages};
    context.prefetchPictures = false; // prefetch() decodes ahead instead, for the ratio asked
    context.albumDir = albumDir;
    window_ = new ALBUM(context);
    // This object deletes the window in its destructor, so closing the window must not delete it
    // too.
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    // Shown without a screen, so that the controls get the layout and
    // polish of a shown window.
    window_->setAttribute(Qt::WA_DontShowOnScreen);
    window_->show();
}

PageRenderer::~PageRenderer() {
    delete window_;
}

const core::PageTable& PageRenderer::table() const {
    return window_->state_.table;
}
int PageRenderer::pageCount() const {
    return window_->state_.pageCount;
}
std::string PageRenderer::albumDir() const {
    return window_->state_.albumDir;
}
QSize PageRenderer::windowSize() const {
    return window_->size();
}

QImage PageRenderer::render(int page, qreal pixelRatio) {
    ALBUM& w = *window_;
    w.pixelRatio_ = pixelRatio;
    // Page and ratio go into the window's state before pejiset is called, so it works on the page
    // asked for.
    w.state_.curPage = static_cast<std::int16_t>(page);
    w.pejiset();
    // The image is sized in device pixels: a 500×400 window at ratio 1.5 gives 750×600. The white
    // fill shows wherever the window draws nothing.
    QImage image((QSizeF(w.size()) * pixelRatio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::white);
    w.render(&image);
    // With the ratio set, render scales the logical drawing up to the image. Setting the ratio
    // back to 1 afterwards leaves the returned image as plain device pixels.
    image.setDevicePixelRatio(1);
    return image;
}

void PageRenderer::prefetch(int page, qreal pixelRatio) {
    ALBUM& w = *window_;
    // Pages outside 1..kLastRow have no row. An empty image name means no picture. A name
    // mediaPath refuses gives no path to decode.
    if (page < 1 || page > core::kLastRow) return;
    const std::string& name = w.state_.table[page].image;
    if (name.empty()) return;
    const std::optional<std::string> path = w.mediaPath(name);
    if (!path) return;
    w.prefetch_.start(QString::fromStdString(*path),
                      QSizeF(w.state_.frameWidth, w.state_.frameHeight), pixelRatio);
}

QString PageRenderer::pictureNotice() const {
    return window_->pictureNotice_->isVisible() ? window_->pictureNotice_->text() : QString();
}

} // namespace viewer
