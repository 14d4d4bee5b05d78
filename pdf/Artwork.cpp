#include "pdf/Artwork.h"

// Before Qt's headers: GLib names a member "signals", which Qt defines away.
#include <librsvg/rsvg.h>

#include <QFile>

namespace pdf {

Artwork::Artwork(const char* svgResource, double width, double height, double pointsPerUnit)
    : width_(width), height_(height) {
    QFile file(QString::fromUtf8(svgResource));
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = std::string("絵を読めません: ") + svgResource;
        return;
    }
    const QByteArray svg = file.readAll();
    GError* gerror = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.constData()),
                                                   gsize(svg.size()), &gerror);
    if (!handle) {
        error_ = "絵を読めません: " + std::string(gerror ? gerror->message : "");
        if (gerror) g_error_free(gerror);
        return;
    }
    gdouble svgWidth = width, svgHeight = height;
    rsvg_handle_get_intrinsic_size_in_pixels(handle, &svgWidth, &svgHeight);
    // The recording counts in pixels of the print resolution: librsvg renders
    // the filters at the resolution of the surface it draws on.
    unitsToRecording_ = pointsPerUnit * kArtworkDpi / 72;
    const cairo_rectangle_t extents{0, 0, width * unitsToRecording_, height * unitsToRecording_};
    recording_ = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    cairo_t* cr = cairo_create(recording_);
    cairo_scale(cr, unitsToRecording_, unitsToRecording_);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_clip(cr);
    const RsvgRectangle viewport{0, 0, svgWidth, svgHeight};
    const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &gerror);
    cairo_destroy(cr);
    g_object_unref(handle);
    if (!drawn || cairo_surface_status(recording_) != CAIRO_STATUS_SUCCESS) {
        error_ = "絵を描けません: " + std::string(gerror ? gerror->message : "");
        if (gerror) g_error_free(gerror);
        cairo_surface_destroy(recording_);
        recording_ = nullptr;
    }
}

Artwork::~Artwork() {
    if (recording_) cairo_surface_destroy(recording_);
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
