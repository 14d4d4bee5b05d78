#include "core/AlbumLayout.h"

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

fs::path kitViewer(const fs::path& kitDir) {
    return kitDir / "tool" / "album";
}

} // namespace core
