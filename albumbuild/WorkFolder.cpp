#include "albumbuild/WorkFolder.h"

#include "core/AlbumLayout.h"
#include "files/NewFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/file.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string_view>
#include <utility>

namespace fs = std::filesystem;

namespace albumbuild {
namespace {

// The work folder is this name, "-" and a random part.
constexpr std::string_view kWorkFolderPrefix = ".building-";
// Temporary files in the album folder are these prefixes, a random part and
// ".tmp", created only where no file of the name exists; a leading dot never
// meets a stored media name, which always starts with the page number.
constexpr std::string_view kAlbumFileTempPrefix = ".data.pgb-";
constexpr std::string_view kViewerCopyTempPrefix = ".ｱﾙﾊﾞﾑ-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::size_t kRandomPartLength = 8;
// In every work folder: locked while its build runs, and naming the temporary
// files that build made in the album folder.
constexpr const char* kMarkerName = ".folvane-build";
constexpr std::string_view kMarkerHeading = "Folvane album build\n";

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// A name the build gives its own files: prefix, random part, suffix.
bool isBuildName(std::string_view name, std::string_view prefix, std::string_view suffix) {
    return files::isTempName(name, {std::string(prefix), std::string(suffix), kRandomPartLength});
}

// Calls make with fresh names until one is free; make returns false with
// errno set when it fails.
std::error_code makeUnique(const fs::path& folder, std::string_view prefix, std::string_view suffix,
                           fs::path& made, const std::function<bool(const fs::path&)>& make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path name = folder / (std::string(prefix) + files::randomPart(kRandomPartLength) +
                                        std::string(suffix));
        if (make(name)) {
            made = name;
            return {};
        }
        if (errno != EEXIST) return lastError();
    }
    return std::make_error_code(std::errc::file_exists);
}

using files::writeAll;

// A file that is still the one the build made: same device and inode.
// A file noted with device and inode 0 was only planned: the build was killed
// before it could note the file it made, which is then still empty.
void removeIfSame(const fs::path& file, dev_t device, ino_t inode) {
    struct stat st;
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const bool planned = device == 0 && inode == 0;
    if (planned ? st.st_size == 0 : st.st_dev == device && st.st_ino == inode)
        ::unlink(file.c_str());
}

std::string markerText(int markerFd) {
    std::string content;
    char buffer[4096];
    for (ssize_t n; (n = ::pread(markerFd, buffer, sizeof buffer, off_t(content.size()))) > 0;)
        content.append(buffer, static_cast<std::size_t>(n));
    return content;
}

// Removes a work folder and the temporary files its marker names: the regular
// files in it (the build makes nothing else there), then the folder when that
// leaves it empty. The caller holds the marker locked.
void clearWorkFolder(const fs::path& folder, const fs::path& album, const std::string& marker) {
    std::istringstream lines(marker.substr(std::min(marker.size(), kMarkerHeading.size())));
    unsigned long long device = 0, inode = 0;
    std::string name;
    while (lines >> device >> inode && std::getline(lines >> std::ws, name))
        if (isBuildName(name, kAlbumFileTempPrefix, kTempSuffix) ||
            isBuildName(name, kViewerCopyTempPrefix, kTempSuffix))
            removeIfSame(album / name, dev_t(device), ino_t(inode));
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().filename() != kMarkerName && entry.is_regular_file(ec) &&
            !entry.is_symlink(ec))
            ::unlink(entry.path().c_str());
    ::unlink((folder / kMarkerName).c_str());
    ::rmdir(folder.c_str());
}

// A hard link keeps the old content when the name is replaced by a rename;
// where links are not possible, a copy does the same.
std::error_code snapshot(const fs::path& source, const fs::path& to) {
    if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
    std::error_code ec;
    fs::copy_file(source, to, fs::copy_options::overwrite_existing, ec);
    return ec;
}

// copy_file reports a copy that the disk stopped short only as an I/O error;
// name the usual cause, so the user knows what to do about it.
std::error_code explain(const std::error_code& ec, const fs::path& source, const fs::path& folder) {
    if (ec != std::errc::io_error) return ec;
    std::error_code e;
    const std::uintmax_t size = fs::file_size(source, e);
    if (e) return ec;
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        size > limit.rlim_cur)
        return std::make_error_code(std::errc::file_too_large);
    const fs::space_info space = fs::space(folder, e);
    if (!e && space.available < size) return std::make_error_code(std::errc::no_space_on_device);
    return ec;
}

// Copies from's bytes and permissions into the new file (a program stays a
// program) and puts it over target, synced before the rename: the target is
// either its old self or complete, and a running program can be replaced.
// copied: the copy was made and only putting it in place failed.
std::error_code copyInto(const fs::path& from, files::NewFile file, const fs::path& target,
                         files::NewFile::FolderSync folderSync, bool& copied,
                         std::string_view head = {}, std::int64_t restFrom = 0) {
    copied = false;
    std::error_code ec = file.write(head);
    if (!ec) ec = file.copyFrom(from, restFrom);
    struct stat st {};
    if (!ec && ::stat(from.c_str(), &st) == 0 && ::fchmod(file.fd(), st.st_mode & 07777) != 0)
        ec = lastError();
    if (ec) return explain(ec, from, file.path().parent_path());
    copied = true;
    return file.replace(target, folderSync);
}

} // namespace

std::optional<FileId> fileId(const fs::path& file) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

WorkFolder::WorkFolder(const fs::path& startDir)
    : media_(core::mediaFolder(startDir)), album_(core::albumFolder(startDir)),
      viewerCopy_(core::viewerCopy(startDir)), albumFile_(core::albumFile(startDir)) {
    error_ = makeUnique(media_, kWorkFolderPrefix, "", folder_,
                        [](const fs::path& name) { return ::mkdir(name.c_str(), 0700) == 0; });
    if (error_) return;
    const fs::path marker = folder_ / kMarkerName;
    marker_ = ::open(marker.c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (marker_ < 0) {
        error_ = lastError();
        ::rmdir(folder_.c_str());
        return;
    }
    // Where the file system has no locks, no other build ever clears this
    // folder while it is in use, nor after.
    ::flock(marker_, LOCK_EX | LOCK_NB);
    error_ = writeAll(marker_, kMarkerHeading);
}

WorkFolder::~WorkFolder() {
    if (marker_ < 0) return;
    clearWorkFolder(folder_, album_, markerText(marker_));
    ::close(marker_);
}

void WorkFolder::clearLeftovers() const {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(media_, ec)) {
        const fs::path folder = entry.path();
        if (folder == folder_ || !isBuildName(folder.filename().string(), kWorkFolderPrefix, "") ||
            entry.is_symlink(ec) || !entry.is_directory(ec))
            continue;
        const fs::path marker = folder / kMarkerName;
        int fd = ::open(marker.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // Killed between making the folder and its marker: an empty
            // folder holds nothing to lose.
            ::rmdir(folder.c_str());
            continue;
        }
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            const std::string text = markerText(fd);
            // A marker cut short before its heading was killed before the
            // build made anything else.
            if (text.starts_with(kMarkerHeading) || kMarkerHeading.starts_with(text))
                clearWorkFolder(folder, album_, text);
        }
        ::close(fd);
    }
}

std::error_code WorkFolder::prepare(std::vector<MediaFile>& files, std::size_t& failed) const {
    for (MediaFile& file : files) {
        file.sourceId = fileId(file.source);
        file.targetId = fileId(media_ / file.name);
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        MediaFile& file = files[i];
        if (!file.sourceId) continue;
        const bool replacedFirst =
            std::any_of(files.begin(), files.begin() + std::ptrdiff_t(i), [&](const MediaFile& e) {
                return !e.inPlace && e.targetId == file.sourceId;
            });
        if (!replacedFirst) {
            // A turned picture is made anew from itself.
            file.inPlace = file.targetId == file.sourceId && file.turn == 0;
            continue;
        }
        file.from = folder_ / ("snapshot-" + std::to_string(i));
        if (std::error_code ec = snapshot(file.source, file.from)) {
            failed = i;
            return ec;
        }
    }
    return {};
}

std::error_code WorkFolder::stage(MediaFile& file, const std::string& bytes) const {
    const fs::path made = folder_ / ("converted-" + file.name);
    const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return lastError();
    std::error_code ec = writeAll(fd, bytes);
    if (::close(fd) != 0 && !ec) ec = lastError();
    if (!ec) file.from = made;
    return ec;
}

std::error_code WorkFolder::place(const MediaFile& file, bool& copied) const {
    copied = false;
    std::error_code ec;
    files::NewFile copy = files::NewFile::create(folder_, {"placing-", "", kRandomPartLength}, ec);
    if (!copy.valid()) return ec;
    // The folder is synced once, before the album file that names them all.
    return copyInto(file.from, std::move(copy), media_ / file.name,
                    files::NewFile::FolderSync::byCaller, copied, file.head,
                    std::max<std::int64_t>(file.restFrom, 0));
}

// A new file in the album folder under prefix, a random part and ".tmp", made
// only where no file of that name exists, and noted in the marker, so that a
// later build clears it should this one be killed.
files::NewFile WorkFolder::createTemp(const std::string& prefix, std::error_code& ec) const {
    // Planned first, so a build killed as it makes the file leaves it noted.
    files::NewFile file = files::NewFile::create(
        album_, {prefix, std::string(kTempSuffix), kRandomPartLength}, ec,
        [this](const fs::path& name) {
            return writeAll(marker_, "0 0 " + name.filename().string() + "\n");
        });
    if (!file.valid()) return file;
    struct stat st;
    if (::fstat(file.fd(), &st) == 0)
        ec = writeAll(marker_, std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
                                   file.path().filename().string() + "\n");
    else
        ec = lastError();
    if (ec) return {};
    return file;
}

std::error_code WorkFolder::replaceViewerCopy(const fs::path& from, bool& copied) const {
    copied = false;
    std::error_code ec;
    files::NewFile temp = createTemp(std::string(kViewerCopyTempPrefix), ec);
    if (!temp.valid()) return ec;
    return copyInto(from, std::move(temp), viewerCopy_, files::NewFile::FolderSync::byCaller,
                    copied);
}

std::error_code WorkFolder::replaceAlbumFile(const std::string& bytes) const {
    std::error_code ec;
    files::NewFile temp = createTemp(std::string(kAlbumFileTempPrefix), ec);
    if (!temp.valid()) return ec;
    if ((ec = temp.write(bytes))) return ec;
    // The media it names are on the disk under their names before it is.
    if ((ec = files::syncFolder(media_))) return ec;
    return temp.replace(albumFile_);
}

} // namespace albumbuild
