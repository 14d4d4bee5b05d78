#include "exportfloor/PageRenderer.h"

#include "core/AlbumLayout.h"
#include "viewer/PageView.h"

#include <algorithm>

namespace exportfloor {

PageRenderer::PageRenderer(const core::AlbumFolderRead& album, Warn warn)
    : albumDir_(album.dir), table_(album.read.pages), warn_(std::move(warn)),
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

std::optional<std::filesystem::path> PageRenderer::albumPicture(const std::string& name) {
    if (name.empty()) return std::nullopt;
    std::optional<std::filesystem::path> file = core::exportedMediaFile(albumDir_, name);
    if (!file && core::mediaFile(albumDir_, name) && refused_.insert(name).second && warn_)
        warn_("画像ファイル「" + name + "」はアルバムのフォルダの外にあるため書き出しません。");
    return file;
}

QImage PageRenderer::render(int page, qreal pixelRatio) {
    viewer::PageView& view = *view_;
    view.setPictureRatio(pixelRatio);
    view.clearPage();
    const std::string& name = row(page).image;
    pictureFile_ = albumPicture(name);
    if (!name.empty() && !pictureFile_) {
        view.showPicture(albumDir_, {}); // an empty frame, then the notice in it
        view.showPictureNotice(name);
    } else {
        view.showPicture(albumDir_, name);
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
    if (core::exportedMediaFile(albumDir_, row(page).image))
        view_->prefetchPicture(albumDir_, row(page).image);
}

QString PageRenderer::pictureNotice() const {
    return view_->pictureNotice()->isVisible() ? view_->pictureNotice()->text() : QString();
}

} // namespace exportfloor
