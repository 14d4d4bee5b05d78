#pragma once
// The sheets the book is printed on, always landscape, and where on a sheet the
// open book, the cover and the page number go.
#include <optional>
#include <string_view>

namespace pdf {

struct Paper {
    const char* name;     // as --paper takes it
    double width, height; // points, landscape
};

inline constexpr double kPointsPerMm = 72 / 25.4;
// What a home printer prints without cutting: every printer takes 5 mm.
inline constexpr double kMarginMm = 10;
// Below the book: the page number.
inline constexpr double kFootMm = 9;

inline constexpr Paper kA4{"a4", 297 * kPointsPerMm, 210 * kPointsPerMm};
inline constexpr Paper kA5{"a5", 210 * kPointsPerMm, 148 * kPointsPerMm};
inline constexpr Paper kLetter{"letter", 11 * 72, 8.5 * 72};

// The paper of a --paper value; none for any other.
std::optional<Paper> paperNamed(std::string_view name);

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
};

// Where a picture of width x height units is drawn on the sheet: as large as
// the margins and the foot leave room for, centred. scale: points per unit.
struct Placement {
    double x = 0, y = 0, scale = 1;
};
Placement placeOnSheet(const Paper& paper, double width, double height);

// The band of the page number at the foot of the sheet.
Rect footOf(const Paper& paper);

} // namespace pdf
