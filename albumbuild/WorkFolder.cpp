#include "albumbuild/WorkFolder.h"

#include "core/AlbumLayout.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/file.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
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

std::string randomPart() {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The clock and the process tell two builds apart even where the system
    // has no source of randomness to offer.
    std::uint64_t seed =
        std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (std::uint64_t(::getpid()) << 32);
    try {
        seed ^= std::random_device{}();
    } catch (const std::exception&) {
    }
    std::mt19937_64 generator(seed);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string part;
    for (std::size_t i = 0; i < kRandomPartLength; ++i)
        part += kLetters[pick(generator)];
    return part;
}

// A name the build gives its own files: prefix, random part, suffix.
bool isBuildName(std::string_view name, std::string_view prefix, std::string_view suffix) {
    if (name.size() != prefix.size() + kRandomPartLength + suffix.size() ||
        !name.starts_with(prefix) || !name.ends_with(suffix))
        return false;
    const std::string_view part = name.substr(prefix.size(), kRandomPartLength);
    return std::all_of(part.begin(), part.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Calls make with fresh names until one is free; make returns false with
// errno set when it fails.
std::error_code makeUnique(const fs::path& folder, std::string_view prefix, std::string_view suffix,
                           fs::path& made, const std::function<bool(const fs::path&)>& make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path name = folder / (std::string(prefix) + randomPart() + std::string(suffix));
        if (make(name)) {
            made = name;
            return {};
        }
        if (errno != EEXIST) return lastError();
    }
    return std::make_error_code(std::errc::file_exists);
}

std::error_code writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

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

void syncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes the whole file and makes it reach the disk before it is renamed into
// place; closes the file.
std::error_code writeDurably(int fd, const std::string& bytes) {
    std::error_code ec = writeAll(fd, bytes);
    if (!ec && ::fsync(fd) != 0) ec = lastError();
    if (::close(fd) != 0 && !ec) ec = lastError();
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

// Copies to a temporary name and renames it over the target, so the target is
// either its old self or complete, and a running program can be replaced.
std::error_code copyInto(const fs::path& from, const fs::path& temp, const fs::path& target,
                         bool& copied) {
    std::error_code ec;
    copied = false;
    fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return explain(ec, from, temp.parent_path());
    }
    copied = true;
    fs::rename(temp, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
    }
    return ec;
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
            file.inPlace = file.targetId == file.sourceId;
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
    return copyInto(file.from, folder_ / file.name, media_ / file.name, copied);
}

// A new file in the album folder under prefix, a random part and ".tmp", made
// only where no file of that name exists, and noted in the marker, so that a
// later build clears it should this one be killed.
int WorkFolder::createTemp(const std::string& prefix, fs::path& made, std::error_code& ec) const {
    int fd = -1;
    ec = makeUnique(album_, prefix, kTempSuffix, made, [this, &fd](const fs::path& name) {
        // Planned first, so a build killed as it makes the file leaves it noted.
        if (writeAll(marker_, "0 0 " + name.filename().string() + "\n")) return false;
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        return fd >= 0;
    });
    if (ec) return -1;
    struct stat st;
    if (::fstat(fd, &st) == 0)
        ec = writeAll(marker_, std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
                                   made.filename().string() + "\n");
    else
        ec = lastError();
    if (ec) {
        ::close(fd);
        ::unlink(made.c_str());
        return -1;
    }
    return fd;
}

std::error_code WorkFolder::replaceViewerCopy(const fs::path& from, bool& copied) const {
    copied = false;
    fs::path temp;
    std::error_code ec;
    const int fd = createTemp(std::string(kViewerCopyTempPrefix), temp, ec);
    if (fd < 0) return ec;
    ::close(fd);
    return copyInto(from, temp, viewerCopy_, copied);
}

std::error_code WorkFolder::replaceAlbumFile(const std::string& bytes) const {
    fs::path temp;
    std::error_code ec;
    const int fd = createTemp(std::string(kAlbumFileTempPrefix), temp, ec);
    if (fd < 0) return ec;
    ec = writeDurably(fd, bytes);
    if (!ec) fs::rename(temp, albumFile_, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return ec;
    }
    syncFolder(album_);
    return {};
}

} // namespace albumbuild
