#include "core/OutputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHeadBytes = 64;
constexpr std::size_t kRandomChars = 6; // mkstemp's XXXXXX

// Temporary files are ".<output name>.<program>-XXXXXX": hidden, and telling
// whose they are.
std::string temporaryMark(std::string_view program) {
    return "." + std::string(program) + "-";
}

bool namedAsTemporary(const std::string& name, const std::string& mark) {
    if (name.size() < 1 + mark.size() + kRandomChars || name.front() != '.') return false;
    return name.compare(name.size() - kRandomChars - mark.size(), mark.size(), mark) == 0;
}

// Removes the temporary files of runs into this folder that were killed: a
// file named as ours, regular, unlocked (its run is gone), and holding
// nothing or the program's own output.
void clearLeftovers(const fs::path& folder, const std::string& mark,
                    const OutputFile::LooksMine& looksMine) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!namedAsTemporary(name, mark)) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        char head[kHeadBytes];
        ssize_t got = 0;
        const bool gone = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                          ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                          (got = ::pread(fd, head, sizeof head, 0)) >= 0 &&
                          (got == 0 || looksMine(std::string_view(head, std::size_t(got))));
        // Still the file that was checked, not one put in its place since.
        struct stat now {};
        if (gone && ::lstat(it->path().c_str(), &now) == 0 && now.st_ino == st.st_ino &&
            now.st_dev == st.st_dev)
            ::unlink(it->path().c_str());
        ::close(fd);
    }
}

} // namespace

std::optional<OutputFile> OutputFile::create(const fs::path& output, std::string_view program,
                                             const LooksMine& looksMine, std::string* error) {
    auto refuse = [&](std::string why) -> std::optional<OutputFile> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    std::error_code ec;
    if (output.filename().empty() || fs::is_directory(output, ec))
        return refuse("出力ファイルの名前がありません: " + output.string());
    const fs::path folder = output.parent_path().empty() ? fs::path(".") : output.parent_path();
    if (!fs::is_directory(folder, ec))
        return refuse("出力先のフォルダがありません: " + folder.string());
    const std::string mark = temporaryMark(program);
    clearLeftovers(folder, mark, looksMine);
    std::string name =
        (folder / ("." + output.filename().string() + mark + std::string(kRandomChars, 'X')))
            .string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return refuse("出力先のフォルダに書き込めません: " + folder.string());
    // Locked for the whole run: another run into the folder leaves it alone.
    ::flock(fd, LOCK_EX);
    // mkstemp makes it private; the output gets the permissions of any new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    return OutputFile(output, name, fd);
}

OutputFile::OutputFile(fs::path output, fs::path temporary, int lock)
    : output_(std::move(output)), temporary_(std::move(temporary)), lock_(lock) {}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : output_(std::move(other.output_)), temporary_(std::move(other.temporary_)),
      lock_(other.lock_) {
    other.temporary_.clear();
    other.lock_ = -1;
}

OutputFile::~OutputFile() {
    std::error_code ignored;
    if (!temporary_.empty()) fs::remove(temporary_, ignored);
    if (lock_ >= 0) ::close(lock_);
}

bool OutputFile::commit(std::string* error) {
    std::error_code ec;
    fs::rename(temporary_, output_, ec);
    if (ec) {
        if (error) *error = ec.message();
        return false;
    }
    temporary_.clear();
    return true;
}

} // namespace core
