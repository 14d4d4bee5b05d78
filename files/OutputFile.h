#pragma once
// A file an export program writes: made under a temporary name beside the
// output, locked for as long as the program writes it, and put in place by the
// crash-safe replacement (files/NewFile.h) only when it is complete. A marker
// beside the temporary file, locked with it, names it by device and inode:
// what a killed run left (its lock went with it) is removed by the next run
// into the same folder only where its marker names it, so a file the program
// did not make is never removed, however it is named.
#include "files/NewFile.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace files {

class OutputFile {
  public:
    // Whether the first bytes of a temporary file are the program's own output:
    // a temporary file whose head is anything else is left alone too.
    using LooksMine = std::function<bool(std::string_view head)>;

    // A line for the user (Japanese) about an output that is written.
    using Warn = std::function<void(const std::string&)>;

    // The temporary file beside output, created empty; none with why (Japanese)
    // when the output has no name, a name longer than its folder takes, or a
    // folder that cannot be written. Any name the folder takes will do: the
    // temporary file carries as much of it as leaves room for its marker.
    static std::optional<OutputFile> create(const std::filesystem::path& output,
                                            std::string_view program, const LooksMine& looksMine,
                                            std::string* error, Warn warn = {});
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    ~OutputFile(); // removes the temporary file unless it was put in place

    const std::filesystem::path& temporary() const { return file_.path(); }
    // Syncs the temporary file and renames it onto the output, then syncs the
    // folder; false with why, the output left as it was, when the disk
    // refused any of it (a disk found full only now included). When only the
    // folder's sync fails, the output is the new file: true, and the warning
    // says so.
    bool commit(std::string* error);

  private:
    OutputFile(std::filesystem::path output, NewFile file, std::filesystem::path marker,
               int markerFd, Warn warn);

    std::filesystem::path output_;
    NewFile file_;
    std::filesystem::path marker_;
    int markerFd_ = -1; // the open marker holding the lock
    Warn warn_;
};

} // namespace files
