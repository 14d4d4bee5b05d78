/*
 * Writes the album as a PDF through one cairo context on one PDF surface, shared by every method
 * here. The constructor places the open book and the cover on the paper, loads both face files,
 * sets up three text setters and renders the two artworks side by side, then opens the surface;
 * any failure stops it early and leaves only error() set. The calls must then run as addCover,
 * then addPage once per album page, then finish. Along the way, sheets_ counts sheets for outline
 * links, and kept_ holds one surface per photo that a later sheet shows again.
 */
#include "pdf/Book.h"

#include "core/PictureFit.h"
#include "core/Twips.h"

#include <QFontInfo>
#include <cairo-pdf.h>
#include <cmath>
#include <thread>

namespace pdf {
namespace {

constexpr double kFootPoints = 10; // the page number's size
// The picture a JPEG is drawn from when a surface cannot take the JPEG itself:
// this many times smaller than the photo, and never decoded from it.
constexpr int kStandInShrink = 64;

void setColour(cairo_t* cr, const QColor& c) {
    cairo_set_source_rgb(cr, c.redF(), c.greenF(), c.blueF());
}

void fill(cairo_t* cr, const QRectF& r, const QColor& c) {
    setColour(cr, c);
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    cairo_fill(cr);
}

} // namespace

double pixelsOf(const QFont& font) {
    // A face sized in points becomes window pixels at 96 per 72, so 12 pt gives 16 pixels.
    // Otherwise its pixel size is used as is.
    return font.pointSizeF() > 0 ? font.pointSizeF() * 96 / 72 : font.pixelSize();
}

Book::Book(const std::filesystem::path& file, const Paper& paper, const PageLook& look,
           const std::filesystem::path& textFont, const std::filesystem::path& windowFont)
    : paper_(paper), look_(look) {
    book_ = placeOnSheet(paper, look.window.width(), look.window.height());
    cover_ = placeOnSheet(paper, look.cover.width(), look.cover.height());
    // The cover takes the book's scale, not its own fit, and is centred across the paper. For
    // example, a 300-unit cover at scale 1.5 on 595-point paper starts at x = 72.5.
    cover_.scale = book_.scale; // as large as the open book, as the viewer shows them
    cover_.x = (paper.width - look.cover.width() * cover_.scale) / 2;
    cover_.y = book_.y;
    fonts_ = std::make_unique<FontFiles>(std::vector{textFont, windowFont});
    if (!fonts_->ok()) {
        error_ = "フォントを読めません: " + textFont.string();
        return;
    }
    text_ = std::make_unique<TextSetter>(*fonts_, fonts_->family(0), pixelsOf(look.text.font),
                                         look.textArea.width());
    notice_ = std::make_unique<TextSetter>(*fonts_, fonts_->family(1), pixelsOf(look.noticeFont),
                                           double(look.notice.width()));
    notice_->centre();
    const Rect foot = footOf(paper);
    foot_ = std::make_unique<TextSetter>(*fonts_, fonts_->family(1), kFootPoints, foot.width);
    foot_->centre();
    // The two pictures are rendered side by side: they share nothing.
    std::thread cover([&] {
        coverArt_ = std::make_unique<Artwork>(":/pdf/cover.svg", look.cover.width(),
                                              look.cover.height(), cover_.scale);
    });
    bookArt_ = std::make_unique<Artwork>(":/pdf/book.svg", look.window.width(),
                                         look.window.height(), book_.scale);
    cover.join();
    // The book's artwork is checked before the cover's, so when both fail, the book's error is the
    // one kept.
    for (const Artwork* art : {bookArt_.get(), coverArt_.get()})
        if (!art->ok()) {
            error_ = art->error();
            return;
        }
    // The surface is opened last, so an earlier return leaves surface_ and cr_ null, which the
    // destructor allows for.
    surface_ = cairo_pdf_surface_create(file.c_str(), paper.width, paper.height);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        error_ = "PDF を書き込めません: " + file.string();
        return;
    }
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, "アルバム");
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "album-pdf");
    cr_ = cairo_create(surface_);
}

Book::~Book() {
    // Each entry of kept_ owns one reference, taken in drawPicture.
    for (const auto& [photo, source] : kept_)
        cairo_surface_destroy(source);
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
}

const std::vector<TextLine>& Book::setText(const std::string& text) {
    return text_->setText(layoutText(text));
}

void Book::sheetLabel(const std::string& label) {
    // This is incremented before use, so sheets_ is the current sheet's one-based position. The
    // cover is sheet 1.
    ++sheets_;
    cairo_pdf_surface_set_page_label(surface_, label.c_str());
}

void Book::drawFoot(const std::string& label) {
    const Rect foot = footOf(paper_);
    const std::vector<TextLine>& lines = foot_->setText(label);
    cairo_set_source_rgb(cr_, 0, 0, 0);
    // Only the first line of the label is drawn. It is centred vertically: a 30-point foot with a
    // 12-point line starts 9 points down.
    foot_->draw(cr_, 0, 1, foot.x, foot.y + (foot.height - lines[0].height) / 2);
}

void Book::addCover() {
    sheetLabel("表紙");
    cairo_save(cr_);
    cairo_translate(cr_, cover_.x, cover_.y);
    cairo_scale(cr_, cover_.scale, cover_.scale);
    coverArt_->draw(cr_);
    cairo_restore(cr_);
    cairo_show_page(cr_);
}

cairo_surface_t* Book::jpegSurface(PrintPicture& picture) {
    // Each side is cut 64 times and kept at least 1 pixel, so a 4000 x 3000 photo gives a 62 x 46
    // grey surface.
    const int w = std::max(1, picture.stored.width() / kStandInShrink);
    const int h = std::max(1, picture.stored.height() / kStandInShrink);
    cairo_surface_t* small = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(small);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The photo's placeholder, held by the surface for as long as cairo needs
    // it; the stored file takes its place when the document is finished.
    auto* bytes = new std::string(photos_.placeholder(std::move(picture.jpeg)));
    cairo_surface_set_mime_data(
        small, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(bytes->data()),
        bytes->size(), [](void* data) { delete static_cast<std::string*>(data); }, bytes);
    return small;
}

cairo_surface_t* Book::sourceOf(PrintPicture& picture) {
    if (picture.kind == PrintPicture::Kind::jpeg) return jpegSurface(picture);
    // Premultiplied ARGB32 and RGB32 use the same 4-byte pixels as cairo's ARGB32 and RGB24. The
    // copy is row by row because the two strides may differ.
    const QImage image = picture.image.convertToFormat(picture.image.hasAlphaChannel()
                                                           ? QImage::Format_ARGB32_Premultiplied
                                                           : QImage::Format_RGB32);
    cairo_surface_t* source = cairo_image_surface_create(
        image.hasAlphaChannel() ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, image.width(),
        image.height());
    // Direct pixel access needs a flush first and mark_dirty afterwards, so cairo does not use
    // stale contents.
    cairo_surface_flush(source);
    unsigned char* data = cairo_image_surface_get_data(source);
    const int stride = cairo_image_surface_get_stride(source);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(data + std::ptrdiff_t(y) * stride, image.constScanLine(y),
                    std::size_t(image.width()) * 4);
    cairo_surface_mark_dirty(source);
    picture.image = QImage(); // the surface holds the pixels now
    return source;
}

void Book::drawPicture(cairo_t* cr, const FramedPicture& framed) {
    PrintPicture& picture = *framed.picture;
    constexpr double twips = core::kTwipsPerPixel;
    // The fit is worked out in twips, from the frame's size and the upright picture's size. Its
    // result is divided back into pixels, offset from the frame's place.
    const auto fit = core::fitPicture<double>(look_.frameTwips.width(), look_.frameTwips.height(),
                                              float(picture.upright.width() * twips),
                                              float(picture.upright.height() * twips));
    const QRectF frame(look_.frame.place);
    const QRectF place(frame.x() + fit.left / twips, frame.y() + fit.top / twips, fit.width / twips,
                       fit.height / twips);
    // A photo shown again is the same surface, which cairo writes once.
    const auto kept = framed.photo >= 0 ? kept_.find(framed.photo) : kept_.end();
    cairo_surface_t* source =
        kept != kept_.end() ? cairo_surface_reference(kept->second) : sourceOf(picture);
    if (framed.photo >= 0 && framed.shownAgain && kept == kept_.end())
        kept_[framed.photo] = cairo_surface_reference(source);
    if (framed.photo >= 0 && !framed.shownAgain && kept != kept_.end()) {
        cairo_surface_destroy(kept->second);
        kept_.erase(kept);
    }
    // From the source's pixels, through the picture's turn, onto its place.
    const double sw = cairo_image_surface_get_width(source);
    const double sh = cairo_image_surface_get_height(source);
    // The turn's image of the origin and of the two unit axes gives the matrix. Source pixel (x,
    // y) lands at place.topLeft + place.size · (o + ex·x/sw + ey·y/sh).
    const QPointF o = uprightPoint(picture.turn, {0, 0});
    const QPointF ex = uprightPoint(picture.turn, {1, 0}) - o;
    const QPointF ey = uprightPoint(picture.turn, {0, 1}) - o;
    cairo_matrix_t m;
    cairo_matrix_init(&m, place.width() * ex.x() / sw, place.height() * ex.y() / sw,
                      place.width() * ey.x() / sh, place.height() * ey.y() / sh,
                      place.x() + place.width() * o.x(), place.y() + place.height() * o.y());
    cairo_save(cr);
    cairo_transform(cr, &m);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // The rectangle is in source pixels, so the fill covers exactly the transformed picture.
    cairo_rectangle(cr, 0, 0, sw, sh);
    cairo_fill(cr);
    cairo_restore(cr);
    // This drops only this call's own reference; kept_ keeps its own.
    cairo_surface_destroy(source);
}

void Book::drawNotice(cairo_t* cr, const std::string& notice) {
    const std::vector<TextLine>& lines = notice_->setText(notice);
    // The block's height is the last line's top plus its height. The block is centred in the
    // notice's rectangle, which is placed relative to the frame.
    const double height = lines.back().top + lines.back().height;
    const QRectF r = QRectF(look_.notice).translated(QRectF(look_.frame.place).topLeft());
    setColour(cr, look_.colours.noticeFore);
    notice_->draw(cr, 0, int(lines.size()), r.x(), r.y() + (r.height() - height) / 2);
}

int Book::addPage(int number, const FramedPicture& framed, const std::string& text) {
    setText(text);
    // Each leaf is a line range of the laid-out text that fits the text area's height.
    const auto leaves = text_->leaves(look_.textArea.height());
    for (std::size_t leaf = 0; leaf < leaves.size(); ++leaf) {
        // Labels run "7" for the first leaf, then "7-2", "7-3".
        const std::string label =
            std::to_string(number) + (leaf == 0 ? "" : "-" + std::to_string(leaf + 1));
        sheetLabel(label);
        if (leaf == 0) {
            const std::string title = std::to_string(number) + " ページ";
            // The outline points at this page's first sheet by its position. For example, the
            // first album page after the cover links to "page=2".
            const std::string link = "page=" + std::to_string(sheets_);
            cairo_pdf_surface_add_outline(surface_, CAIRO_PDF_OUTLINE_ROOT, title.c_str(),
                                          link.c_str(), cairo_pdf_outline_flags_t(0));
        }
        cairo_save(cr_);
        cairo_translate(cr_, book_.x, book_.y);
        cairo_scale(cr_, book_.scale, book_.scale);
        bookArt_->draw(cr_);
        // Only the first leaf carries the frame. Later leaves show the artwork and the rest of the
        // text.
        if (leaf == 0) {
            const QRectF frame(look_.frame.place);
            fill(cr_, frame, look_.colours.frameBack);
            cairo_save(cr_);
            cairo_rectangle(cr_, frame.x(), frame.y(), frame.width(), frame.height());
            // The clip stops the picture and the notice from going past the frame, and the inner
            // restore lifts it before the text is drawn.
            cairo_clip(cr_);
            if (framed.picture) drawPicture(cr_, framed);
            if (!framed.notice.empty()) drawNotice(cr_, framed.notice);
            cairo_restore(cr_);
        }
        fill(cr_, QRectF(look_.text.place), look_.colours.textBack);
        setColour(cr_, look_.colours.textFore);
        text_->draw(cr_, leaves[leaf].first, leaves[leaf].second, look_.textArea.x(),
                    look_.textArea.y());
        // The restore comes before the foot, so the foot is placed in paper points, not in book
        // units.
        cairo_restore(cr_);
        drawFoot(label);
        cairo_show_page(cr_);
    }
    return int(leaves.size());
}

bool Book::finish() {
    // After a failed construction, cr_ and surface_ are left to the destructor.
    if (!error_.empty()) return false;
    cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_surface_finish(surface_);
    // Written: the artwork's pictures are no longer needed.
    bookArt_.reset();
    coverArt_.reset();
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        // cairo's own status text is put inside the Japanese message.
        error_ = std::string("PDF を書き込めません（") +
                 cairo_status_to_string(cairo_surface_status(surface_)) + "）";
        return false;
    }
    return true;
}

} // namespace pdf
