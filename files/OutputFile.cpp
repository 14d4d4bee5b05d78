#include "files/OutputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace files {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHeadBytes = 64;
constexpr std::size_t kRandomChars = 6;
constexpr std::string_view kMarkerSuffix = ".lock";

// Temporary files are ".<output name>.<program>-XXXXXX": hidden, and telling
// whose they are; each has its marker, the same name and ".lock". A long
// output name is cut in them, so that the marker's name fits the folder.
std::string temporaryMark(std::string_view program) {
    return "." + std::string(program) + "-";
}

bool namedAsTemporary(const std::string& name, const std::string& mark) {
    if (name.size() < 1 + mark.size() + kRandomChars || name.front() != '.') return false;
    return name.compare(name.size() - kRandomChars - mark.size(), mark.size(), mark) == 0;
}

std::string markerHeading(std::string_view program) {
    return std::string(program) + " output\n";
}

std::string markerText(std::string_view program, const struct stat& st) {
    return markerHeading(program) + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) +
           "\n";
}

std::string readHead(int fd, std::size_t size) {
    std::string head(size, '\0');
    const ssize_t got = ::pread(fd, head.data(), size, 0);
    head.resize(got > 0 ? std::size_t(got) : 0);
    return head;
}

// Removes the temporary file of a run into this folder that was killed: its
// marker is ours, unlocked (its run is gone) and names this very file, which
// holds nothing or the program's own output.
void clearLeftover(const fs::path& temporary, std::string_view program,
                   const OutputFile::LooksMine& looksMine) {
    const fs::path marker = temporary.string() + std::string(kMarkerSuffix);
    const int markerFd = ::open(marker.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (markerFd < 0) return;
    struct stat markerSt {};
    if (::fstat(markerFd, &markerSt) != 0 || !S_ISREG(markerSt.st_mode) ||
        ::flock(markerFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(markerFd);
        return;
    }
    const std::string said = readHead(markerFd, 256);
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    const bool gone = fd < 0 && errno == ENOENT;
    struct stat st {};
    const bool ours =
        fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && said == markerText(program, st);
    if (ours) {
        const std::string head = readHead(fd, kHeadBytes);
        // Still the file that was checked, not one put in its place since.
        struct stat now {};
        if ((head.empty() || looksMine(head)) && ::lstat(temporary.c_str(), &now) == 0 &&
            now.st_ino == st.st_ino && now.st_dev == st.st_dev)
            ::unlink(temporary.c_str());
    }
    if (fd >= 0) ::close(fd);
    // The marker goes with its file, or alone once its file has gone.
    if (ours || (gone && said.starts_with(markerHeading(program)))) ::unlink(marker.c_str());
    ::close(markerFd);
}

void clearLeftovers(const fs::path& folder, std::string_view program, const std::string& mark,
                    const OutputFile::LooksMine& looksMine) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // A marker whose file is gone is found by its own name.
        std::error_code e;
        if (name.ends_with(kMarkerSuffix))
            name.resize(name.size() - kMarkerSuffix.size());
        else if (fs::exists(it->path().string() + std::string(kMarkerSuffix), e))
            continue; // met again as its marker
        if (namedAsTemporary(name, mark)) clearLeftover(folder / name, program, looksMine);
    }
}

} // namespace

std::optional<OutputFile> OutputFile::create(const fs::path& output, std::string_view program,
                                             const LooksMine& looksMine, std::string* error,
                                             Warn warn) {
    auto refuse = [&](std::string why) -> std::optional<OutputFile> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    std::error_code ec;
    if (output.filename().empty() || fs::is_directory(output, ec))
        return refuse("出力ファイルの名前がありません: " + output.string());
    const fs::path folder = output.parent_path().empty() ? fs::path(".") : output.parent_path();
    const std::size_t longest = longestName(folder);
    struct stat there {};
    if (output.filename().string().size() > longest ||
        (::lstat(output.c_str(), &there) != 0 && errno == ENAMETOOLONG))
        return refuse("出力ファイルの名前が長すぎます（名前は " + std::to_string(longest) +
                      " バイト、漢字ならおよそ " + std::to_string(longest / 3) +
                      " 文字まで）: " + output.string());
    if (!fs::is_directory(folder, ec))
        return refuse("出力先のフォルダがありません: " + folder.string());
    const std::string mark = temporaryMark(program);
    clearLeftovers(folder, program, mark, looksMine);
    const std::size_t added = 1 + mark.size() + kRandomChars + kMarkerSuffix.size();
    const std::string name =
        cutName(output.filename().string(), longest > added ? longest - added : 0);
    // The output gets the permissions of any new file.
    NewFile file = NewFile::create(folder, {"." + name + mark, "", kRandomChars}, ec, {}, 0666);
    const std::string cannotWrite = "出力先のフォルダに書き込めません: " + folder.string();
    if (!file.valid()) return refuse(cannotWrite);
    // Locked for the whole run: another run into the folder leaves it alone.
    ::flock(file.fd(), LOCK_EX);
    const fs::path marker = file.path().string() + std::string(kMarkerSuffix);
    const int markerFd =
        ::open(marker.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (markerFd < 0) return refuse(cannotWrite);
    ::flock(markerFd, LOCK_EX);
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0 || writeAll(markerFd, markerText(program, st))) {
        ::unlink(marker.c_str());
        ::close(markerFd);
        return refuse(cannotWrite);
    }
    return OutputFile(output, std::move(file), marker, markerFd, std::move(warn));
}

OutputFile::OutputFile(fs::path output, NewFile file, fs::path marker, int markerFd, Warn warn)
    : output_(std::move(output)), file_(std::move(file)), marker_(std::move(marker)),
      markerFd_(markerFd), warn_(std::move(warn)) {}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : output_(std::move(other.output_)), file_(std::move(other.file_)),
      marker_(std::move(other.marker_)), markerFd_(other.markerFd_), warn_(std::move(other.warn_)) {
    other.marker_.clear();
    other.markerFd_ = -1;
}

OutputFile::~OutputFile() {
    file_ = NewFile(); // the temporary file goes first, then the marker naming it
    if (!marker_.empty()) ::unlink(marker_.c_str());
    if (markerFd_ >= 0) ::close(markerFd_);
}

bool OutputFile::commit(std::string* error) {
    const std::error_code ec = file_.replace(output_);
    if (inPlaceButFolderNotSynced(ec)) {
        if (warn_)
            warn_(output_.string() +
                  " を書き出しましたが、そのフォルダをディスクに同期できません（" + ec.message() +
                  "）。停電などがあると、書き出す前のファイルに戻ることがあります。");
        return true;
    }
    if (ec) {
        if (error) *error = ec.message();
        return false;
    }
    return true;
}

} // namespace files
