/*
 * Keeps exported album pages in a cache folder under names derived from their inputs. albumKey
 * hashes the album file's bytes, its media files' stamps and the running program's stamp.
 * preparePage looks for a page under that name and otherwise runs the web export into it. It then
 * trims the folder with keepRecent and reads the page's head for its Content-Security-Policy. A
 * page without a policy is deleted and reported as broken.
 */
#include "share/PageCache.h"

#include "core/AlbumLayout.h"
#include "web/PageDocument.h"

#include <QCryptographicHash>
#include <QStandardPaths>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace share {
namespace {

constexpr const char* kSuffix = ".html";
// Raised when the page of an unchanged album comes out differently.
constexpr const char* kKeyVersion = "album-share page 1";

// Each field is prefixed by its length and a colon, so different splits of the same bytes (ab,c
// versus a,bc) hash differently.
void addField(QCryptographicHash& hash, const std::string& field) {
    const std::string length = std::to_string(field.size()) + ":";
    hash.addData(QByteArrayView(length.data(), static_cast<qsizetype>(length.size())));
    hash.addData(QByteArrayView(field.data(), static_cast<qsizetype>(field.size())));
}

// A file's size and time, as the key takes them.
std::string stamp(const fs::path& file) {
    // On an error the stamp is "-", so an unreadable file still adds a fixed field.
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    const auto time = fs::last_write_time(file, ec);
    if (ec) return "-";
    return std::to_string(size) + "@" + std::to_string(time.time_since_epoch().count());
}

// A page name is exactly 64 lowercase hex digits followed by .html, 69 characters. keepRecent
// removes only files with such names.
bool isPageName(const fs::path& file) {
    const std::string name = file.filename().string();
    return name.size() == 64 + std::char_traits<char>::length(kSuffix) && name.ends_with(kSuffix) &&
           std::all_of(name.begin(), name.begin() + 64,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

fs::path cacheFolder() {
    const fs::path folder =
        fs::path(
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString()) /
        "album-share";
    std::error_code ec;
    fs::create_directories(folder, ec);
    // owner_all replaces every permission bit, so group and others lose access. Errors here are
    // ignored and the folder is returned anyway.
    fs::permissions(folder, fs::perms::owner_all, ec);
    return folder;
}

std::optional<std::string> albumKey(const fs::path& album) {
    std::ifstream in(album / core::kAlbumFileName, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string data{std::istreambuf_iterator<char>(in), {}};
    if (in.bad()) return std::nullopt;

    QCryptographicHash hash(QCryptographicHash::Sha256);
    addField(hash, kKeyVersion);
    // Hashing the running program's size and time gives a rebuilt program new keys.
    addField(hash, stamp("/proc/self/exe"));
    addField(hash, data);
    std::vector<std::pair<std::string, std::string>> media;
    std::error_code ec;
    // Iteration stops at the first error, so a missing media folder adds no names.
    for (fs::directory_iterator it(album / core::kMediaFolderName, ec), end; !ec && it != end;
         it.increment(ec))
        media.emplace_back(it->path().filename().string(), stamp(it->path()));
    // Sorted by name so the key does not depend on directory order.
    std::sort(media.begin(), media.end());
    for (const auto& [name, fileStamp] : media) {
        addField(hash, name);
        addField(hash, fileStamp);
    }
    return hash.result().toHex().toStdString();
}

void keepRecent(const fs::path& folder, int kept) {
    std::vector<std::pair<fs::file_time_type, fs::path>> pages;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code timeError;
        const auto time = fs::last_write_time(it->path(), timeError);
        // Files that are not pages, or whose time cannot be read, are neither counted nor removed.
        if (isPageName(it->path()) && !timeError) pages.emplace_back(time, it->path());
    }
    // Sorted newest first. With kept 5 and eight pages, the three oldest are removed; a negative
    // kept removes them all.
    std::sort(pages.begin(), pages.end(), std::greater<>());
    for (std::size_t i = static_cast<std::size_t>(std::max(kept, 0)); i < pages.size(); ++i)
        fs::remove(pages[i].second, ec);
}

PreparedPage preparePage(web::ExportRequest request, const fs::path& folder) {
    PreparedPage prepared;
    const std::optional<std::string> key = albumKey(request.album);
    // Without a key the export tells why the album cannot be read; the scratch
    // name it would write is never taken from the cache.
    request.output = folder / ((key ? *key : std::string(64, '0')) + kSuffix);
    std::error_code ec;
    // On a cache hit the page's time is set to now, so keepRecent treats it as recently used.
    if (key && fs::is_regular_file(request.output, ec)) {
        prepared.ok = prepared.fromCache = true;
        fs::last_write_time(request.output, fs::file_time_type::clock::now(), ec);
    } else {
        const web::ExportResult result = web::exportAlbum(request);
        // Copies the export's result fields into the base part of prepared.
        static_cast<exportfloor::ExportResult&>(prepared) = result;
        // A failed export returns before any trimming, carrying the export's error.
        if (!result.ok) return prepared;
    }
    // Trimming runs after the page is written or touched, so this page is among the newest kept.
    keepRecent(folder);
    prepared.file = request.output;
    std::ifstream in(prepared.file, std::ios::binary);
    // documentPolicy sees only the first 4096 bytes of the page.
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    prepared.policy = web::documentPolicy(head);
    if (prepared.policy.empty()) {
        prepared.ok = false;
        prepared.error = "共有するページが壊れています: " + prepared.file.string();
        // The broken page is removed so the next call exports it again.
        fs::remove(prepared.file, ec);
    }
    return prepared;
}

} // namespace share
