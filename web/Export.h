#pragma once
// An album folder written as one web page that holds everything it shows and
// plays: the cover, then the album window as the viewer draws it, with the
// pictures, tunes, sounds, artwork and fonts inside the file. Runs on the GUI
// thread of a running QApplication (the pages are laid out by the viewer's
// own window, off screen).
#include "cli/Terminal.h"
#include "core/PageModel.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace web {

// Above this the file is told to be too big for many mail and messenger services.
inline constexpr std::uintmax_t kAttachmentBytes = 25u << 20;

struct ExportRequest {
    std::filesystem::path album;  // holds data.pgb and sozai
    std::filesystem::path output; // the HTML file, replaced only by a complete one
    double pageSeconds = core::kDefaultPageSeconds;
    bool autoplay = false; // the page opens turning its pages by itself
    std::function<void(const std::string&)> warn;
    std::function<void(const cli::Progress&)> progress;
    const std::atomic<bool>* cancel = nullptr;
    std::optional<std::filesystem::path> soundFont; // the viewer's when empty
};

struct ExportResult {
    bool ok = false;
    bool cancelled = false;
    std::string error; // one line, Japanese
    int pages = 0;
    std::uintmax_t bytes = 0;
};

ExportResult exportAlbum(const ExportRequest& request);

} // namespace web
