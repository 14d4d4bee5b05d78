#include "core/AlbumLayout.h"

#include "core/AlbumFile.h"

#include <algorithm>

namespace core {

namespace fs = std::filesystem;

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

fs::path kitViewer(const fs::path& kitDir) {
    return kitDir / "tool" / "album";
}

std::optional<fs::path> exportedMediaFile(const fs::path& albumDir, std::string_view storedName) {
    const std::optional<fs::path> file = mediaFile(albumDir, storedName);
    if (!file) return std::nullopt;
    std::error_code ec;
    const fs::path real = fs::canonical(*file, ec);
    if (ec) return file;
    const fs::path album = fs::canonical(albumDir, ec);
    if (ec) return std::nullopt;
    const auto mismatch = std::mismatch(album.begin(), album.end(), real.begin(), real.end());
    if (mismatch.first != album.end()) return std::nullopt;
    return file;
}

} // namespace core
