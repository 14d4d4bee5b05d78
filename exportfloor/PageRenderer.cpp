/*
 * Lays out the viewer's page view off screen once and renders each page into an image. The
 * constructor plans the picture of every possible page and reads the fixed PageLook from the
 * laid-out view. render then clears the view, fills in that page's picture or notice and its text,
 * and paints. pictureFile, pictureNotice, pictureFit and textBox report the view as the last
 * render left it, and noticeOf and heldText change that same view.
 */
#include "exportfloor/PageRenderer.h"

#include "core/Twips.h"
#include "viewer/PageView.h"

#include <QTextLayout>
#include <algorithm>

namespace exportfloor {
namespace {

// Copies the control's object name, its geometry in its parent and its font, so the look outlives
// the widget.
PageControl controlOf(const QWidget* c) {
    return {c->objectName().toStdString(), c->geometry(), c->font()};
}

PageLook lookOf(const viewer::PageView& view) {
    PageLook look;
    look.window = view.size();
    look.cover = QSizeF(4485.0 / core::kTwipsPerPixel, 5670.0 / core::kTwipsPerPixel);
    look.playTune = controlOf(view.Command1);
    look.stopTune = controlOf(view.Command2);
    look.playSound = controlOf(view.Command3);
    look.stopSound = controlOf(view.Command4);
    look.tuneLabel = controlOf(view.Label2);
    look.soundLabel = controlOf(view.Label3);
    look.text = controlOf(view.Text1);
    look.next = controlOf(view.Label4);
    look.frame = controlOf(view.Frame1);
    look.picture = view.Image1->objectName().toStdString();
    look.frameTwips = QSizeF(view.frameWidthTwips(), view.frameHeightTwips());
    look.textViewport = view.Text1->viewport()->geometry();
    look.textMargin = view.Text1->document()->documentMargin();
    // The viewport is moved into window coordinates by the text box's top-left, then inset by the
    // margin on every side. For example, viewport (2,2,100,50), text box at (10,20) and margin 4
    // give (16,26,92,42).
    look.textArea =
        QRectF(look.textViewport)
            .translated(look.text.place.topLeft())
            .adjusted(look.textMargin, look.textMargin, -look.textMargin, -look.textMargin);
    // Laying out one line of a single character, at the viewport's width and in the text box's
    // font, gives the height of a text line.
    QTextLayout probe(QStringLiteral("あ"), view.Text1->font());
    probe.beginLayout();
    QTextLine line = probe.createLine();
    line.setLineWidth(look.textViewport.width());
    look.lineHeight = line.height();
    probe.endLayout();
    look.notice = view.pictureNotice()->geometry();
    look.noticeFont = view.pictureNotice()->font();
    look.colours = {view.palette().color(QPalette::Window),
                    view.Text1->palette().color(QPalette::Base),
                    view.Text1->palette().color(QPalette::Text),
                    view.Label4->palette().color(QPalette::Window),
                    view.Frame1->palette().color(QPalette::Window),
                    view.pictureNotice()->palette().color(QPalette::WindowText)};
    look.captions = {view.Command1->text(), view.Command2->text(), view.Label2->text(),
                     view.Label3->text(), view.Label4->text()};
    return look;
}

} // namespace

PageRenderer::PageRenderer(const core::AlbumFolderRead& album, Warn warn)
    : albumDir_(album.dir), table_(album.read.pages), warn_(std::move(warn)),
      pictures_(planPictures(table_, core::kLastRow, albumDir_)),
      view_(std::make_unique<viewer::PageView>()) {
    // Shown without a screen, so that the controls get the layout and polish
    // of a shown window.
    view_->setAttribute(Qt::WA_DontShowOnScreen);
    view_->show();
    // Read after show, so the geometry and fonts are those of a laid-out window.
    look_ = lookOf(*view_);
}

PageRenderer::~PageRenderer() = default;

QSize PageRenderer::windowSize() const {
    return view_->size();
}

const core::PageRecord& PageRenderer::row(int page) const {
    // Out-of-range pages are clamped to row 0 below and core::kLastRow above, rather than indexing
    // past the table.
    return table_[std::clamp(page, 0, core::kLastRow)];
}

PagePicture& PageRenderer::picture(int page) {
    return pictures_[std::size_t(std::clamp(page, 1, core::kLastRow) - 1)];
}

QImage PageRenderer::render(int page, qreal pixelRatio) {
    viewer::PageView& view = *view_;
    // Set before showPicture, so the picture is decoded for this ratio.
    view.setPictureRatio(pixelRatio);
    view.clearPage();
    PagePicture& shown = picture(page);
    if (!shown.warning.empty()) {
        if (warn_) warn_(shown.warning);
        // Cleared once told, so drawing the same page again does not warn again.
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
    // A notice in the frame or a hidden picture means nothing was drawn from the file, so no file
    // is reported.
    if (!pictureNotice().isEmpty() || view.Image1->isHidden()) pictureFile_.reset();
    view.showText(row(page).text);
    // The image is the window size in device pixels; 640x480 at ratio 1.5 gives 960x720. The ratio
    // is set while painting so the view draws in window pixels, then reset to 1 so the image
    // carries none.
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
    // Only an admitted file is decoded ahead, since a refused or empty picture has nothing to
    // fetch.
    if (!shown.file.empty()) view_->prefetchPicture(albumDir_, shown.name);
}

QRect PageRenderer::pictureFit() const {
    return view_->Image1->geometry();
}

const QPlainTextEdit& PageRenderer::textBox() const {
    return *view_->Text1;
}

std::string PageRenderer::noticeOf(const std::string& name) {
    // This leaves the notice in the shared view; the next render starts again from clearPage.
    view_->showPictureNotice(name);
    return view_->pictureNotice()->text().toStdString();
}

std::string PageRenderer::heldText(const std::string& text) {
    view_->showText(text);
    return view_->Text1->toPlainText().toStdString();
}

QString PageRenderer::pictureNotice() const {
    // A notice that is set but hidden counts as none.
    return view_->pictureNotice()->isVisible() ? view_->pictureNotice()->text() : QString();
}

} // namespace exportfloor
