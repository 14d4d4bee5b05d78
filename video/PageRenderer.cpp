/*
 * Draws every page through one off-screen viewer::PageView that is reused each time. render clears
 * the view, loads the page's picture and text, and paints the view into an RGB32 image scaled by
 * the pixel ratio. prefetch sets the same ratio first so the picture can be decoded ahead.
 */
#include "video/PageRenderer.h"

#include "viewer/PageView.h"

#include <algorithm>

namespace video {

PageRenderer::PageRenderer(const core::AlbumFolderRead& album)
    : albumDir_(album.dir), table_(album.read.pages), view_(std::make_unique<viewer::PageView>()) {
    // Shown without a screen, so that the controls get the layout and polish
    // of a shown window.
    view_->setAttribute(Qt::WA_DontShowOnScreen);
    view_->show();
}

PageRenderer::~PageRenderer() = default;

QSize PageRenderer::windowSize() const {
    return view_->size();
}

const core::PageRecord& PageRenderer::row(int page) const {
    // Page numbers outside 0 to core::kLastRow are clamped, so they use the nearest row instead of
    // indexing outside the table.
    return table_[std::clamp(page, 0, core::kLastRow)];
}

QImage PageRenderer::render(int page, qreal pixelRatio) {
    viewer::PageView& view = *view_;
    view.setPictureRatio(pixelRatio);
    view.clearPage();
    view.showPicture(albumDir_, row(page).image);
    view.showText(row(page).text);
    // A 530 x 378 view at ratio 2 gives a 1060 x 756 image. The ratio lets the view paint in
    // window pixels, and the white fill shows wherever it paints nothing.
    QImage image((QSizeF(view.size()) * pixelRatio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::white);
    view.render(&image);
    image.setDevicePixelRatio(1);
    return image;
}

void PageRenderer::prefetch(int page, qreal pixelRatio) {
    // The ratio is set first so the picture is decoded at the size render will ask for.
    view_->setPictureRatio(pixelRatio);
    view_->prefetchPicture(albumDir_, row(page).image);
}

QString PageRenderer::pictureNotice() const {
    return view_->pictureNotice()->isVisible() ? view_->pictureNotice()->text() : QString();
}

} // namespace video
