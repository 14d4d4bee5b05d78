#pragma once
// The shared page, written once: album-web's page of the album, kept in the
// user's cache folder under a name made from what the page is made of (the
// album file's bytes, each media file's size and time, and this program's
// build), so that an unchanged album is shared again at once and a changed
// one is written again. Only the last few pages are kept.
#include "web/Export.h"

#include <filesystem>
#include <optional>
#include <string>

namespace share {

inline constexpr int kKeptPages = 5;

// $XDG_CACHE_HOME/album-share, made private to the user.
std::filesystem::path cacheFolder();

// The name of the album's page (64 hex digits), or none when the album file
// cannot be read (the export then tells why).
std::optional<std::string> albumKey(const std::filesystem::path& album);

// Removes the pages of the folder beyond the kept most recently used ones.
void keepRecent(const std::filesystem::path& folder, int kept = kKeptPages);

struct PreparedPage : exportfloor::ExportResult {
    std::filesystem::path file;
    std::string policy; // the page's Content-Security-Policy
    bool fromCache = false;
};

// The page of request.album, from the cache or written there now through the
// web export with the request's progress, warnings and cancel (its output is
// the cache's file).
PreparedPage preparePage(web::ExportRequest request, const std::filesystem::path& folder);

} // namespace share
