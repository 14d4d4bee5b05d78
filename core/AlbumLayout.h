#pragma once
// The album folder as the editor builds it and the viewer reads it:
//   <start>/ｱﾙﾊﾞﾑ/data.pgb       the pages
//   <start>/ｱﾙﾊﾞﾑ/sozai/        the media copies, under their stored names
//   <start>/ｱﾙﾊﾞﾑ/ｱﾙﾊﾞﾑ         the viewer's copy, which shows the album
// and the kit the editor runs in: <kit>/tool/album (the viewer to copy) and
// <kit>/Beep.wav (the recording's start signal).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace core {

inline constexpr const char* kAlbumFolderName = "ｱﾙﾊﾞﾑ";
inline constexpr const char* kMediaFolderName = "sozai";
inline constexpr const char* kAlbumFileName = "data.pgb";
inline constexpr const char* kViewerCopyName = "ｱﾙﾊﾞﾑ"; // no program suffix on Linux
inline constexpr const char* kBeepFileName = "Beep.wav";

std::filesystem::path albumFolder(const std::filesystem::path& startDir); // ｱﾙﾊﾞﾑ
std::filesystem::path mediaFolder(const std::filesystem::path& startDir); // ｱﾙﾊﾞﾑ/sozai
std::filesystem::path albumFile(const std::filesystem::path& startDir); // ｱﾙﾊﾞﾑ/data.pgb
std::filesystem::path viewerCopy(const std::filesystem::path& startDir); // ｱﾙﾊﾞﾑ/ｱﾙﾊﾞﾑ
// The media folder of an album folder (one that holds data.pgb): albumDir/sozai.
std::filesystem::path albumMediaFolder(const std::filesystem::path& albumDir);
// The file of a stored media name in an album folder: albumDir/sozai/name. None
// for an empty name and for one that is no plain file name (an album from
// elsewhere is untrusted): either is treated as a missing file.
std::optional<std::filesystem::path> mediaFile(const std::filesystem::path& albumDir,
                                               std::string_view storedName);
// The same for an export, which shares only what the album holds: none also
// for a file whose real path leaves the album folder (a link in sozai to a
// file elsewhere). A missing file is still given: its user tells.
std::optional<std::filesystem::path> exportedMediaFile(const std::filesystem::path& albumDir,
                                                       std::string_view storedName);

// Whether a file written at file would write over the album in albumDir: it is
// the album folder itself, its data.pgb, its viewer copy, its media folder or
// anything in it, or what a name in the media folder leads to (a file a page
// names may be a link to the user's own file, even to one that is gone). Told
// by the path with its links and ".." resolved, and by device and inode, so
// that another link to any of them counts too; a new name in the album folder
// is no file of the album's.
bool isAlbumOwnFile(const std::filesystem::path& albumDir, const std::filesystem::path& file);
// Why such a file is refused as an export's output, naming it (Japanese).
std::string albumOwnFileText(const std::string& file);

// The viewer of a kit folder: tool/album.
std::filesystem::path kitViewer(const std::filesystem::path& kitDir);

} // namespace core
