#pragma once
// A file replaced the crash-safe way, in one place for every program: a new
// file beside the old one, made under a name no file had (never through a
// link), written whole, synced, and only then renamed over the old one, or
// linked under its name where nothing may be replaced; the folder is synced
// after, so the new name itself survives a power cut. Until then the old file
// is untouched, and a new file given up is removed. What a caller does with
// leftovers of a killed run (a marker, a lock) stays the caller's own rule.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace files {

// The new file's name: prefix, a random part of letters and digits, suffix.
struct TempName {
    std::string prefix;
    std::string suffix;
    std::size_t randomLength = 8;
};

// A random part of length letters and digits, different in each process.
std::string randomPart(std::size_t length);
// Whether name is one that pattern gives.
bool isTempName(std::string_view name, const TempName& pattern);

std::error_code writeAll(int fd, std::string_view bytes);
// Makes the folder's entries (a rename, a link, a removal) reach the disk.
std::error_code syncFolder(const std::filesystem::path& folder);

// The error of replace() and link() when the new file is already in place
// under the target's name and only the sync of its folder failed: the target
// holds the new bytes, though a power cut may yet take the new name back. It
// compares equal to the system's error it carries.
bool inPlaceButFolderNotSynced(const std::error_code& ec);

// The longest file name the folder takes, in bytes.
std::size_t longestName(const std::filesystem::path& folder);
// name cut to at most bytes, never inside a UTF-8 character.
std::string cutName(std::string_view name, std::size_t bytes);

class NewFile {
  public:
    // Called with each name before a file of that name is tried, so that a
    // caller can note it first; an error stops the making.
    using Planned = std::function<std::error_code(const std::filesystem::path& name)>;

    // A new empty file in folder under a fresh name of pattern, with mode
    // (less the umask); invalid, with ec set, when none could be made.
    static NewFile create(const std::filesystem::path& folder, const TempName& pattern,
                          std::error_code& ec, const Planned& planned = {}, mode_t mode = 0644);
    // A new file under exactly this name, which the caller owns (under its own
    // lock): a leftover of a killed write there is removed first.
    static NewFile createOwned(const std::filesystem::path& name, std::error_code& ec,
                               mode_t mode = 0644);

    NewFile() = default;
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile(); // closes it, and removes it unless it was put in place

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

    std::error_code write(std::string_view bytes);
    // Appends the bytes of source (read through a link, as a user's file is)
    // from offset to its end.
    std::error_code copyFrom(const std::filesystem::path& source, std::int64_t offset = 0);
    // Makes the bytes written so far reach the disk.
    std::error_code sync();

    // Syncs the file, renames it over target and, unless told not to (a
    // caller that syncs the folder once after many), syncs target's folder.
    // On an error the target is as it was and the new file is removed, but
    // for a failed sync of the folder (inPlaceButFolderNotSynced).
    enum class FolderSync { now, byCaller };
    std::error_code replace(const std::filesystem::path& target,
                            FolderSync folder = FolderSync::now);
    // Syncs the file and links it under target only where no file is, not
    // even one that appeared a moment ago (EEXIST then); then the new name
    // goes and the folder is synced (inPlaceButFolderNotSynced when only
    // that failed).
    std::error_code link(const std::filesystem::path& target);

  private:
    NewFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    void discard();

    int fd_ = -1;
    std::filesystem::path path_;
};

} // namespace files
