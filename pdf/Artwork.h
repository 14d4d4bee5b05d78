#pragma once
// The book's and the cover's artwork, drawn once per document from the SVG
// sources of the viewer's pictures: a cairo recording that every sheet replays,
// its vectors kept as vectors and what must be rasterised rendered once: the
// board's shadow (a blur) at print resolution, the table under it with its
// grain (a noise of features several units wide) at a lower one.
#include <array>
#include <cairo.h>
#include <string>

namespace pdf {

// Dots per inch of the artwork's blur.
inline constexpr double kArtworkDpi = 300;
// Dots per inch of the table and its grain.
inline constexpr double kGroundDpi = 100;

class Artwork {
  public:
    // The SVG of a resource, cut to width x height of its own units, recorded
    // for sheets that draw one unit as pointsPerUnit points.
    Artwork(const char* svgResource, double width, double height, double pointsPerUnit);
    ~Artwork();
    Artwork(const Artwork&) = delete;
    Artwork& operator=(const Artwork&) = delete;
    bool ok() const { return recording_ != nullptr; }
    const std::string& error() const { return error_; }

    // Draws it with its top left at the origin of cr, one unit to a unit.
    void draw(cairo_t* cr) const;

  private:
    cairo_surface_t* recording_ = nullptr;
    std::array<cairo_surface_t*, 2> pixels_{}; // what the recording paints
    double unitsToRecording_ = 1;              // recording pixels per unit
    double width_ = 0, height_ = 0;
    std::string error_;
};

} // namespace pdf
