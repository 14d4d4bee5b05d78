/*
 * Creates files under fresh or owned names with O_EXCL and O_NOFOLLOW, writes and syncs them, then
 * puts them in place by rename or hard link, followed by a sync of the folder. A NewFile owns an
 * open descriptor and a path. While path_ is not empty, discard() (run by the destructor and by
 * move assignment) closes the file and unlinks it; replace() clears path_ once the rename
 * succeeds, so the placed file stays. A failure of only the folder sync is returned in its own
 * error category, so callers can tell it apart from a failure before placing.
 */
#include "files/NewFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <random>

namespace fs = std::filesystem;

namespace files {
namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

bool isNameLetter(char c) {
    // ASCII letters and digits only, the same set randomPart() draws from.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The system's error, marked as coming after the new file took its name.
class FolderNotSyncedCategory : public std::error_category {
  public:
    const char* name() const noexcept override { return "folder not synced"; }
    std::string message(int value) const override { return std::generic_category().message(value); }
    // Equivalence to std::errc values goes through this, so a marked error still compares equal to
    // the plain system error it carries.
    std::error_condition default_error_condition(int value) const noexcept override {
        return std::generic_category().default_error_condition(value);
    }
};

const FolderNotSyncedCategory& folderNotSynced() {
    static const FolderNotSyncedCategory category;
    return category;
}

std::error_code afterPlacing(const std::error_code& folderSync) {
    // An empty code stays empty. A failed sync keeps its errno value and only changes category.
    return folderSync ? std::error_code(folderSync.value(), folderNotSynced()) : folderSync;
}

} // namespace

// Categories compare by identity, and folderNotSynced() always returns its single static instance.
bool inPlaceButFolderNotSynced(const std::error_code& ec) {
    return ec && ec.category() == folderNotSynced();
}

std::size_t longestName(const fs::path& folder) {
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    // pathconf() returns -1 when there is no limit or on error, and 255 is used then.
    return longest > 0 ? std::size_t(longest) : 255;
}

std::string cutName(std::string_view name, std::size_t bytes) {
    if (name.size() <= bytes) return std::string(name);
    // Back over continuation bytes to the start of the character cut through.
    while (bytes > 0 && (static_cast<unsigned char>(name[bytes]) & 0xC0) == 0x80)
        --bytes;
    return std::string(name.substr(0, bytes));
}

std::string randomPart(std::size_t length) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The clock and the process tell two programs apart even where the system
    // has no source of randomness to offer.
    std::uint64_t seed =
        std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (std::uint64_t(::getpid()) << 32);
    try {
        // std::random_device may throw where the system has no source; the clock and pid seed is
        // then used alone.
        seed ^= std::random_device{}();
    } catch (const std::exception&) {
    }
    // Seeded once per thread on its first call; later seeds are ignored.
    thread_local std::mt19937_64 generator(seed);
    // sizeof counts the terminating NUL, so subtracting 2 gives 61, the index of the last letter.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string part;
    for (std::size_t i = 0; i < length; ++i)
        part += kLetters[pick(generator)];
    return part;
}

namespace {

fs::path folderOf(const fs::path& file) {
    // A bare file name lies in the current folder.
    return file.parent_path().empty() ? fs::path(".") : file.parent_path();
}

// With O_CREAT and O_EXCL, open fails with EEXIST on any existing entry, a symbolic link included,
// so nothing existing is ever opened.
constexpr int kCreateFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

} // namespace

bool isTempName(std::string_view name, const TempName& pattern) {
    // The length is checked first, so the substr below stays in range.
    if (name.size() != pattern.prefix.size() + pattern.randomLength + pattern.suffix.size() ||
        !name.starts_with(pattern.prefix) || !name.ends_with(pattern.suffix))
        return false;
    const std::string_view part = name.substr(pattern.prefix.size(), pattern.randomLength);
    return std::all_of(part.begin(), part.end(), isNameLetter);
}

std::error_code writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        // A write of 0 bytes is reported as a full disk, so the loop cannot spin.
        if (n == 0) return std::make_error_code(std::errc::no_space_on_device);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::error_code syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return lastError();
    std::error_code ec;
    // The folder is closed whether or not fsync() failed, and the fsync error is kept.
    if (::fsync(fd) != 0) ec = lastError();
    ::close(fd);
    return ec;
}

NewFile NewFile::create(const fs::path& folder, const TempName& pattern, std::error_code& ec,
                        const Planned& planned, mode_t mode) {
    ec.clear();
    // Only EEXIST leads to another try with a new random name; any other open error ends creation
    // at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path name =
            folder / (pattern.prefix + randomPart(pattern.randomLength) + pattern.suffix);
        // planned() sees each name before the file exists; its error returns an invalid NewFile.
        if (planned && (ec = planned(name))) return {};
        const int fd = ::open(name.c_str(), kCreateFlags, mode);
        if (fd >= 0) return NewFile(fd, name);
        if (errno != EEXIST) {
            ec = lastError();
            return {};
        }
    }
    // All 100 names were taken.
    ec = std::make_error_code(std::errc::file_exists);
    return {};
}

NewFile NewFile::createOwned(const fs::path& name, std::error_code& ec, mode_t mode) {
    ec.clear();
    // Only a file or a link of the name goes, never what a link points at.
    if (::unlink(name.c_str()) != 0 && errno != ENOENT) {
        ec = lastError();
        return {};
    }
    const int fd = ::open(name.c_str(), kCreateFlags, mode);
    if (fd < 0) {
        ec = lastError();
        return {};
    }
    return NewFile(fd, name);
}

NewFile::NewFile(NewFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
    other.path_.clear();
}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        // The file held before is closed and, unless it was placed, removed.
        discard();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
        other.path_.clear();
    }
    return *this;
}

NewFile::~NewFile() {
    discard();
}

void NewFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    // path_ is empty after a successful replace() or a move, so a placed file is never unlinked.
    if (!path_.empty()) ::unlink(path_.c_str());
    fd_ = -1;
    path_.clear();
}

std::error_code NewFile::write(std::string_view bytes) {
    if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    return writeAll(fd_, bytes);
}

std::error_code NewFile::copyFrom(const fs::path& source, std::int64_t offset) {
    if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    // Never blocked by a pipe: only a regular file's bytes are copied.
    const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return lastError();
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return std::make_error_code(std::errc::not_supported);
    }
    // Offsets of 0 or below read from the start.
    if (offset > 0 && ::lseek(in, off_t(offset), SEEK_SET) != off_t(offset)) {
        const std::error_code ec = lastError();
        ::close(in);
        return ec;
    }
    std::error_code ec;
    char buffer[1 << 16];
    while (!ec) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // On EINTR ec stays clear and the read is tried again.
            if (errno != EINTR) ec = lastError();
            continue;
        }
        ec = writeAll(fd_, std::string_view(buffer, std::size_t(n)));
    }
    ::close(in);
    return ec;
}

std::error_code NewFile::sync() {
    if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    return ::fsync(fd_) == 0 ? std::error_code() : lastError();
}

std::error_code NewFile::replace(const fs::path& target, FolderSync folder) {
    std::error_code ec = sync();
    // The rename follows the sync, so target never names bytes that have not reached the disk.
    if (!ec && ::rename(path_.c_str(), target.c_str()) != 0) ec = lastError();
    if (ec) {
        // The temporary file is closed and unlinked; target was not touched.
        discard();
        return ec;
    }
    // In place: the name is the target's now, and nothing is left to remove.
    path_.clear();
    ::close(fd_);
    fd_ = -1;
    return folder == FolderSync::now ? afterPlacing(syncFolder(folderOf(target)))
                                     : std::error_code();
}

std::error_code NewFile::link(const fs::path& target) {
    std::error_code ec = sync();
    // link() fails where target exists, where rename() would replace it.
    if (!ec && ::link(path_.c_str(), target.c_str()) != 0) ec = lastError();
    // The temporary name is removed in both cases; after a successful link the bytes stay
    // reachable under target.
    discard();
    if (ec) return ec;
    return afterPlacing(syncFolder(folderOf(target)));
}

} // namespace files
