#include "core/AlbumLayout.h"

#include "core/AlbumFile.h"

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

} // namespace core
