#include "exportfloor/PageRenderer.h"

#include "viewer/PageView.h"

#include <algorithm>

namespace exportfloor {

PageRenderer::PageRenderer(const core::AlbumFolderRead& album, Warn warn)
    : albumDir_(album.dir), table_(album.read.pages), warn_(std::move(warn)),
      pictures_(planPictures(table_, core::kLastRow, albumDir_)),
      view_(std::make_unique<viewer::PageView>()) {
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
    return table_[std::clamp(page, 0, core::kLastRow)];
}

PagePicture& PageRenderer::picture(int page) {
    return pictures_[std::size_t(std::clamp(page, 1, core::kLastRow) - 1)];
}

QImage PageRenderer::render(int page, qreal pixelRatio) {
    viewer::PageView& view = *view_;
    view.setPictureRatio(pixelRatio);
    view.clearPage();
    PagePicture& shown = picture(page);
    if (!shown.warning.empty()) {
        if (warn_) warn_(shown.warning);
        shown.warning.clear();
    }
    pictureFile_.reset();
    if (shown.refused()) {
        view.showPicture(albumDir_, {}); // an empty frame, then the notice in it
        view.showPictureNotice(shown.name);
    } else {
        if (!shown.file.empty()) pictureFile_ = shown.file;
        view.showPicture(albumDir_, shown.name);
    }
    if (!pictureNotice().isEmpty() || view.Image1->isHidden()) pictureFile_.reset();
    view.showText(row(page).text);
    QImage image((QSizeF(view.size()) * pixelRatio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::white);
    view.render(&image);
    image.setDevicePixelRatio(1);
    return image;
}

void PageRenderer::prefetch(int page, qreal pixelRatio) {
    view_->setPictureRatio(pixelRatio);
    const PagePicture& shown = picture(page);
    if (!shown.file.empty()) view_->prefetchPicture(albumDir_, shown.name);
}

QString PageRenderer::pictureNotice() const {
    return view_->pictureNotice()->isVisible() ? view_->pictureNotice()->text() : QString();
}

} // namespace exportfloor
