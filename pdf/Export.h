#pragma once
// An album folder written as a printable photo book: a PDF of a cover sheet and
// one landscape sheet per album page, as the viewer lays the page out, with the
// photos as their stored files and the text as real text. Runs on the GUI
// thread of a running QApplication (the page is laid out by the viewer's own
// page view, off screen).
#include "cli/Terminal.h"
#include "pdf/Paper.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace pdf {

struct ExportRequest {
    std::filesystem::path album;  // holds data.pgb and sozai
    std::filesystem::path output; // the PDF, replaced only by a complete one
    Paper paper = kA4;
    std::function<void(const std::string&)> warn;
    std::function<void(const cli::Progress&)> progress;
    const std::atomic<bool>* cancel = nullptr;
};

struct ExportResult {
    bool ok = false;
    bool cancelled = false;
    std::string error; // one line, Japanese
    int pages = 0;     // album pages
    int sheets = 0;    // the cover included
    std::uintmax_t bytes = 0;
};

ExportResult exportAlbum(const ExportRequest& request);

} // namespace pdf
