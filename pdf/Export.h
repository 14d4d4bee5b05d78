#pragma once
// An album folder written as a printable photo book: a PDF of a cover sheet and
// one landscape sheet per album page, as the viewer lays the page out, with the
// photos as their stored files and the text as real text. Runs on the GUI
// thread of a running QApplication (the page is laid out by the viewer's own
// page view, off screen).
#include "exportfloor/Export.h"
#include "pdf/Paper.h"

#include <cstdint>

namespace pdf {

// The floor's request with no page time or SoundFont: paper neither turns nor
// sounds.
struct ExportRequest : exportfloor::ExportRequest {
    Paper paper = kA4;
};

struct ExportResult : exportfloor::ExportResult {
    int sheets = 0; // the cover included
    std::uintmax_t bytes = 0;
};

// The words of every failure to write the PDF, before the output's name.
inline constexpr const char* kCannotWrite = "PDF を書き込めません";

// Nothing it meets is thrown out of it: an exception from a library is a
// failure to write.
ExportResult exportAlbum(const ExportRequest& request);

} // namespace pdf
