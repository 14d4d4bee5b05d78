/*
 * Builds the paths of an album folder, its media folder and a kit's viewer by plain joins, and
 * decides whether a path is one of the album's own files. mediaFile puts every stored name through
 * isPlainMediaName first. exportedMediaFile also resolves links, so that the real file must lie
 * under the real album folder. isAlbumOwnFile first compares the resolved target with the album's
 * known paths and the targets of links in sozai. It then compares them by device and inode through
 * fs::equivalent.
 */
#include "core/AlbumLayout.h"

#include "core/AlbumFile.h"

#include <algorithm>
#include <vector>

namespace core {

namespace fs = std::filesystem;

namespace {

// The path the system would reach: links and ".." resolved as far as it
// exists, the rest as written.
fs::path reached(const fs::path& path) {
    // Uses the error_code overloads, so nothing here throws. A failed absolute keeps the path as
    // given, and a failed weakly_canonical falls back to lexical normalisation.
    std::error_code ec;
    fs::path whole = fs::absolute(path, ec);
    if (ec) whole = path;
    fs::path resolved = fs::weakly_canonical(whole, ec);
    if (ec) resolved = whole.lexically_normal();
    // Drops a trailing separator so that "/a/b/" and "/a/b" compare equal; the root, which has no
    // relative part, stays as it is.
    if (resolved.filename().empty() && resolved.has_relative_path())
        resolved = resolved.parent_path();
    return resolved;
}

// Compares whole components: "/a/b/c" and "/a/b" itself are within "/a/b", but "/a/bc" is not.
bool within(const fs::path& path, const fs::path& folder) {
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first ==
           folder.end();
}

// A missing file or any error counts as not the same file.
bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

} // namespace

fs::path albumFolder(const fs::path& startDir) {
    return startDir / kAlbumFolderName;
}

fs::path mediaFolder(const fs::path& startDir) {
    return albumFolder(startDir) / kMediaFolderName;
}

fs::path albumFile(const fs::path& startDir) {
    return albumFolder(startDir) / kAlbumFileName;
}

fs::path viewerCopy(const fs::path& startDir) {
    return albumFolder(startDir) / kViewerCopyName;
}

fs::path albumMediaFolder(const fs::path& albumDir) {
    return albumDir / kMediaFolderName;
}

std::optional<fs::path> mediaFile(const fs::path& albumDir, std::string_view storedName) {
    if (storedName.empty() || !isPlainMediaName(storedName)) return std::nullopt;
    return albumMediaFolder(albumDir) / fs::path(std::string(storedName));
}

bool isAlbumOwnFile(const fs::path& albumDir, const fs::path& file) {
    const fs::path media = albumMediaFolder(albumDir);
    const fs::path target = reached(file);
    // Anything under the resolved media folder belongs to the album, whether or not it exists yet.
    if (within(target, reached(media))) return true;
    std::vector<fs::path> own = {albumDir, albumDir / kAlbumFileName, albumDir / kViewerCopyName,
                                 media};
    // Every page's file is a name in the media folder: the names and where
    // their links lead.
    std::error_code ec;
    // If the media folder cannot be listed, the loop ends at once and only the fixed paths are
    // compared.
    for (fs::directory_iterator it(media, ec), end; !ec && it != end; it.increment(ec)) {
        own.push_back(it->path());
        std::error_code e;
        if (!it->is_symlink(e)) continue;
        const fs::path to = fs::read_symlink(it->path(), e);
        // A relative link target is taken from the media folder, where the link lives.
        if (!e) own.push_back(to.is_absolute() ? to : media / to);
    }
    for (const fs::path& ours : own)
        if (target == reached(ours)) return true;

    // Another name of one of them: a hard link, or a folder mounted twice.
    if (sameFile(target.parent_path(), media)) return true;
    // The inode comparisons below need an existing target: a new name that passed the path tests
    // is not the album's.
    if (!fs::exists(target, ec)) return false;
    for (const fs::path& ours : own)
        if (sameFile(target, ours)) return true;
    return false;
}

std::string albumOwnFileText(const std::string& file) {
    return "「" + file +
           "」はアルバムそのもの（アルバムのフォルダ、data.pgb、sozai の中のファイルなど）"
           "なので、書き出し先にできません。ほかの名前を指定してください。";
}

fs::path kitViewer(const fs::path& kitDir) {
    return kitDir / "tool" / "album";
}

std::optional<fs::path> exportedMediaFile(const fs::path& albumDir, std::string_view storedName) {
    const std::optional<fs::path> file = mediaFile(albumDir, storedName);
    if (!file) return std::nullopt;
    std::error_code ec;
    // canonical fails for a missing file or a dangling link; the unresolved path is then returned,
    // so the caller can report the file as missing.
    const fs::path real = fs::canonical(*file, ec);
    if (ec) return file;
    const fs::path album = fs::canonical(albumDir, ec);
    if (ec) return std::nullopt;
    // The same component-wise prefix test as within, here on fully resolved paths.
    const auto mismatch = std::mismatch(album.begin(), album.end(), real.begin(), real.end());
    if (mismatch.first != album.end()) return std::nullopt;
    return file;
}

} // namespace core
