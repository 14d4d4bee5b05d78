#pragma once
// How the build writes files so that a failed or killed build leaves every file
// either as it was or complete: copies are staged in a work folder inside
// "sozai" and renamed into place, the album folder's own files are replaced
// through temporary files beside them, and a marker in the work folder names
// those temporary files so that the next build clears what a killed one left.
// What to copy, and what to tell the user when it fails, is the build's
// (albumbuild/AlbumBuild.cpp).
#include "files/NewFile.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace albumbuild {

// Identity of a file, so that two spellings of one file are known as one.
struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};

std::optional<FileId> fileId(const std::filesystem::path& file);

// One media file of one page on its way into "sozai".
struct MediaFile {
    int page;
    const char* what;             // the kind of file, as the user knows it
    std::filesystem::path source; // as the page names it
    std::string name;             // the stored name it takes in "sozai"
    // Where its bytes come from: the source itself, or a file the build made
    // from it in its work folder.
    std::filesystem::path from;
    bool converted = false; // a phone picture, stored as the JPEG the build makes of it
    int turn = 0;           // a picture's quarter turns clockwise, made by the build
    // A JPEG turned by its orientation: these bytes, then from's own bytes
    // from restFrom on; -1 when from holds the whole file.
    std::string head = {};
    std::int64_t restFrom = -1;
    // Taken as the build begins, by WorkFolder::prepare.
    std::optional<FileId> sourceId = {}; // none when the source is missing
    std::optional<FileId> targetId = {}; // the file already under its name, if any
    bool inPlace = false;                // the source is its own target: nothing to copy
};

// The folder inside "sozai" where a build stages its copies: made under a new
// name, marked and locked for the build's life, and removed with what it noted
// when the build ends, whatever happens. A killed build's folder is known by
// its marker, which no running build holds locked any more.
class WorkFolder {
  public:
    // In the media folder of the album under startDir, which exists.
    explicit WorkFolder(const std::filesystem::path& startDir);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // Why the folder could not be made; empty when it was.
    const std::error_code& error() const { return error_; }

    // Removes the work folders of builds that were killed, and the temporary
    // files their markers name. Nothing the build did not create is removed.
    void clearLeftovers() const;

    // Takes each file's identity and its target's before anything is copied.
    // A source that an earlier file's copy replaces is kept aside first, so no
    // page gets another page's media; a source that is its own target is left
    // as it is. On an error, failed is the file that could not be kept aside.
    std::error_code prepare(std::vector<MediaFile>& files, std::size_t& failed) const;

    // Writes bytes the build made for the file (a converted picture) into the
    // work folder, and takes them as where the file's bytes come from.
    std::error_code stage(MediaFile& file, const std::string& bytes) const;

    // Puts the file's bytes (its head and the rest of from, when it has a
    // head) under its stored name in "sozai": the old file or
    // the complete new one, never a part; synced before it is renamed. copied: the copy was made
    // and only putting it in place failed.
    std::error_code place(const MediaFile& file, bool& copied) const;

    // Replace the viewer's copy and the album file in the album folder, each
    // through a temporary file beside it that the marker names before it exists.
    // Every copy reaches the disk before it is renamed, "sozai" before the
    // album file that names its files, and the album folder after the album
    // file's rename.
    std::error_code replaceViewerCopy(const std::filesystem::path& from, bool& copied) const;
    std::error_code replaceAlbumFile(const std::string& bytes) const;

  private:
    files::NewFile createTemp(const std::string& prefix, std::error_code& ec) const;

    std::filesystem::path media_, album_, viewerCopy_, albumFile_, folder_;
    int marker_ = -1;
    std::error_code error_;
};

} // namespace albumbuild
