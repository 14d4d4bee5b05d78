#pragma once
// An album folder written as one web page that holds everything it shows and
// plays: the cover, then the album window as the viewer draws it, with the
// pictures, tunes, sounds, artwork and fonts inside the file. Runs on the GUI
// thread of a running QApplication (the pages are laid out by the viewer's
// own window, off screen).
#include "exportfloor/Export.h"

#include <cstdint>

namespace web {

// Above this the file is told to be too big for many mail and messenger services.
inline constexpr std::uintmax_t kAttachmentBytes = 25u << 20;

// The output is the HTML file.
struct ExportRequest : exportfloor::TimedExportRequest {
    bool autoplay = false; // the page opens turning its pages by itself
};

struct ExportResult : exportfloor::ExportResult {
    std::uintmax_t bytes = 0;
};

ExportResult exportAlbum(const ExportRequest& request);

} // namespace web
