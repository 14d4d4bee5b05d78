#include "pdf/Artwork.h"

// Before Qt's headers: GLib names a member "signals", which Qt defines away.
#include <librsvg/rsvg.h>

#include <QFile>
#include <QRect>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace pdf {
namespace {

// The parts of each picture, in the order they are drawn: the ground (the
// table, its grain and its vignette), the board's shadow, and above them the
// rest, all vectors.
constexpr std::string_view kGround = R"css(svg > rect[fill="url(#table)"], )css"
                                     R"css(svg > rect[filter="url(#grain)"], )css"
                                     R"css(svg > rect[fill="url(#vignette)"])css";
constexpr std::string_view kShadow = R"css(svg > [filter="url(#shadow)"])css";
// How far the shadow's blur reaches, in units: three times the larger of its
// standard deviations (4 and 5 units). librsvg blurs by three box blurs that
// reach 2.8 times the standard deviation.
constexpr double kShadowReach = 15;
// The ground is drawn this many of its pixels beyond where it shows, for a
// reader that smooths it when it enlarges it.
constexpr double kGroundReachPixels = 3;

// Only part of the picture, nested in a frame (see framed).
std::string framedOnly(std::string_view part) {
    return "svg svg > :not(defs) { display: none } " + std::string(part) + " { display: inline }";
}

// The picture nested in a frame that shows only area of it. librsvg renders a
// filter over the whole frame at the resolution it draws at, whatever part of
// it is drawn: a small frame is a small filter.
QByteArray framed(const QByteArray& svg, const QRectF& area) {
    const auto n = [](double v) { return QByteArray::number(v, 'g', 17); };
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + n(area.width()) + "\" height=\"" +
           n(area.height()) + "\" viewBox=\"" + n(area.x()) + " " + n(area.y()) + " " +
           n(area.width()) + " " + n(area.height()) + "\">" + svg.mid(svg.indexOf("<svg")) +
           "</svg>";
}

// The picture's SVG with a user stylesheet; null with why.
RsvgHandle* parse(const QByteArray& svg, const std::string& css, std::string* error) {
    GError* gerror = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.constData()),
                                                   gsize(svg.size()), &gerror);
    if (handle && !rsvg_handle_set_stylesheet(handle, reinterpret_cast<const guint8*>(css.data()),
                                              css.size(), &gerror)) {
        g_object_unref(handle);
        handle = nullptr;
    }
    if (!handle) {
        *error = "絵を読めません: " + std::string(gerror ? gerror->message : "");
        if (gerror) g_error_free(gerror);
    }
    return handle;
}

// Renders the whole picture (what its stylesheet leaves of it) onto cr, one
// unit to a unit; false with why.
bool render(RsvgHandle* handle, cairo_t* cr, std::string* error) {
    gdouble width = 0, height = 0;
    rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height);
    const RsvgRectangle viewport{0, 0, width, height};
    GError* gerror = nullptr;
    if (rsvg_handle_render_document(handle, cr, &viewport, &gerror) &&
        cairo_status(cr) == CAIRO_STATUS_SUCCESS)
        return true;
    *error = "絵を描けません: " + std::string(gerror ? gerror->message : "");
    if (gerror) g_error_free(gerror);
    return false;
}

// The largest rectangle (pixels) grown from the centre of the image in which
// every pixel is opaque; empty when the centre is not.
QRect opaqueMiddle(cairo_surface_t* image) {
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    const auto opaque = [&](int x, int y) {
        return (reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride)[x] >>
                24) == 0xFF;
    };
    const auto row = [&](int y, int x0, int x1) {
        for (int x = x0; x <= x1; ++x)
            if (!opaque(x, y)) return false;
        return true;
    };
    const auto column = [&](int x, int y0, int y1) {
        for (int y = y0; y <= y1; ++y)
            if (!opaque(x, y)) return false;
        return true;
    };
    int left = w / 2, right = w / 2, top = h / 2, bottom = h / 2;
    if (!opaque(left, top)) return {};
    for (bool grew = true; grew;) {
        grew = false;
        if (left > 0 && column(left - 1, top, bottom)) --left, grew = true;
        if (right < w - 1 && column(right + 1, top, bottom)) ++right, grew = true;
        if (top > 0 && row(top - 1, left, right)) --top, grew = true;
        if (bottom < h - 1 && row(bottom + 1, left, right)) ++bottom, grew = true;
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// A part of the picture svg (units whole) at scale pixels per unit, in a
// picture of the whole, rendered only within bounds (units) and in the strips
// around the middle (units) where it is hidden; the rest stays clear. Each
// strip is rendered in a frame reaching reach units around it, so that a
// filter that spreads (a blur) is as in the whole, and the strips meet on
// whole pixels: no seam shows between them. Null with why.
cairo_surface_t* renderAround(const QByteArray& svg, std::string_view part, const QRectF& whole,
                              double scale, cairo_format_t format, const QRectF& middle,
                              const QRectF& bounds, double reach, std::string* error) {
    const int w = int(std::ceil(whole.width() * scale)), h = int(std::ceil(whole.height() * scale));
    int left = w / 2, top = h / 2, right = left, bottom = top;
    if (!middle.isEmpty()) {
        left = int(std::ceil(middle.left() * scale));
        top = int(std::ceil(middle.top() * scale));
        right = std::max(left, int(std::floor(middle.right() * scale)));
        bottom = std::max(top, int(std::floor(middle.bottom() * scale)));
    }
    const QRect strips[] = {QRect(0, 0, w, top), QRect(0, bottom, w, h - bottom),
                            QRect(0, top, left, bottom - top),
                            QRect(right, top, w - right, bottom - top)};
    cairo_surface_t* image = cairo_image_surface_create(format, w, h);
    bool drawn = cairo_surface_status(image) == CAIRO_STATUS_SUCCESS;
    const std::string css = framedOnly(part);
    const QRect within(
        QPoint(int(std::floor(bounds.left() * scale)), int(std::floor(bounds.top() * scale))),
        QPoint(int(std::ceil(bounds.right() * scale)), int(std::ceil(bounds.bottom() * scale))));
    for (QRect strip : strips) {
        strip &= within;
        if (!drawn || strip.isEmpty()) continue;
        const QRectF area = QRectF(strip.x() / scale, strip.y() / scale, strip.width() / scale,
                                   strip.height() / scale)
                                .adjusted(-reach, -reach, reach, reach) &
                            whole;
        RsvgHandle* handle = parse(framed(svg, area), css, error);
        if (!handle) {
            drawn = false;
            continue;
        }
        cairo_t* cr = cairo_create(image);
        cairo_rectangle(cr, strip.x(), strip.y(), strip.width(), strip.height());
        cairo_clip(cr);
        cairo_scale(cr, scale, scale);
        cairo_translate(cr, area.x(), area.y());
        drawn = render(handle, cr, error);
        cairo_destroy(cr);
        g_object_unref(handle);
    }
    if (drawn) return image;
    cairo_surface_destroy(image);
    if (error->empty()) *error = "絵を描けません";
    return nullptr;
}

// Paints image, a picture of whole at scale pixels per unit, onto cr (one
// unit to a unit).
void place(cairo_t* cr, cairo_surface_t* image, const QRectF& whole, double scale) {
    cairo_save(cr);
    cairo_rectangle(cr, whole.x(), whole.y(), whole.width(), whole.height());
    cairo_clip(cr);
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

} // namespace

Artwork::Artwork(const char* svgResource, double width, double height, double pointsPerUnit)
    : width_(width), height_(height) {
    QFile file(QString::fromUtf8(svgResource));
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = std::string("絵を読めません: ") + svgResource;
        return;
    }
    const QByteArray svg = file.readAll();
    const QRectF whole(0, 0, width, height);
    RsvgHandle* above = parse(
        svg, std::string(kGround) + ", " + std::string(kShadow) + " { display: none }", &error_);
    if (!above) return;
    // What lies above the ground and the shadow, at the ground's resolution:
    // where it is opaque (a pixel in from its edge), neither ever shows, and
    // neither is rendered.
    const double groundScale = pointsPerUnit * kGroundDpi / 72;
    QRectF middle;
    cairo_surface_t* abovePixels =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::ceil(width * groundScale)),
                                   int(std::ceil(height * groundScale)));
    cairo_t* cr = cairo_create(abovePixels);
    cairo_scale(cr, groundScale, groundScale);
    bool drawn = render(above, cr, &error_);
    cairo_destroy(cr);
    if (drawn) {
        const QRect opaque = opaqueMiddle(abovePixels);
        if (opaque.width() > 2 && opaque.height() > 2)
            middle =
                QRectF((opaque.left() + 1) / groundScale, (opaque.top() + 1) / groundScale,
                       (opaque.width() - 2) / groundScale, (opaque.height() - 2) / groundScale);
    }
    cairo_surface_destroy(abovePixels);
    // Where the shadow reaches: around its shape.
    QRectF shadowBounds = whole;
    if (RsvgHandle* shape = drawn ? parse(svg,
                                          "svg > :not(defs) { display: none } " +
                                              std::string(kShadow) + " { display: inline }",
                                          &error_)
                                  : nullptr) {
        const RsvgRectangle viewport{0, 0, width, height};
        RsvgRectangle ink{}, logical{};
        if (rsvg_handle_get_geometry_for_layer(shape, nullptr, &viewport, &ink, &logical, nullptr))
            shadowBounds = QRectF(logical.x, logical.y, logical.width, logical.height)
                               .adjusted(-kShadowReach, -kShadowReach, kShadowReach, kShadowReach) &
                           whole;
        g_object_unref(shape);
    }
    // The ground's grain has features of several units: rendered at
    // kGroundDpi, it looks the same on paper at a small part of the cost. The
    // shadow's blur is rendered at print resolution.
    unitsToRecording_ = pointsPerUnit * kArtworkDpi / 72;
    cairo_surface_t* ground =
        drawn ? renderAround(svg, kGround, whole, groundScale, CAIRO_FORMAT_RGB24, middle, whole,
                             kGroundReachPixels / groundScale, &error_)
              : nullptr;
    cairo_surface_t* shadow =
        ground ? renderAround(svg, kShadow, whole, unitsToRecording_, CAIRO_FORMAT_ARGB32, middle,
                              shadowBounds, kShadowReach, &error_)
               : nullptr;

    // The recording counts in pixels of the print resolution.
    const cairo_rectangle_t extents{0, 0, width * unitsToRecording_, height * unitsToRecording_};
    recording_ = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    cr = cairo_create(recording_);
    cairo_scale(cr, unitsToRecording_, unitsToRecording_);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_clip(cr);
    drawn = shadow != nullptr;
    if (drawn) {
        place(cr, ground, whole, groundScale);
        place(cr, shadow, whole, unitsToRecording_);
        drawn = render(above, cr, &error_); // the rest as vectors
    }
    cairo_destroy(cr);
    // Kept as long as the recording: cairo would copy a picture it records
    // that goes away before the recording does.
    pixels_ = {ground, shadow};
    g_object_unref(above);
    if (!drawn || cairo_surface_status(recording_) != CAIRO_STATUS_SUCCESS) {
        if (error_.empty()) error_ = "絵を描けません";
        cairo_surface_destroy(recording_);
        recording_ = nullptr;
    }
}

Artwork::~Artwork() {
    if (recording_) cairo_surface_destroy(recording_);
    for (cairo_surface_t* pixels : pixels_)
        if (pixels) cairo_surface_destroy(pixels);
}

void Artwork::draw(cairo_t* cr) const {
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, width_, height_);
    cairo_clip(cr);
    cairo_scale(cr, 1 / unitsToRecording_, 1 / unitsToRecording_);
    cairo_set_source_surface(cr, recording_, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

} // namespace pdf
