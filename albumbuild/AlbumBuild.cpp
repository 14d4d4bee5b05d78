#include "albumbuild/AlbumBuild.h"

#include "core/AlbumFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/file.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <optional>
#include <random>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace albumbuild {
namespace {

// Temporary files in the album folder are these prefixes, a random part and
// ".tmp", created only where no file of the name exists; a leading dot never
// meets a stored media name, which always starts with the page number.
constexpr const char* kAlbumFileTempPrefix = ".data.pgb-";
constexpr const char* kViewerCopyTempPrefix = ".ｱﾙﾊﾞﾑ-";
constexpr const char* kTempSuffix = ".tmp";
constexpr std::size_t kRandomPartLength = 8;
// In every work folder: locked while its build runs, and naming the temporary
// files that build made in the album folder.
constexpr const char* kMarkerName = ".folvane-build";
constexpr std::string_view kMarkerHeading = "Folvane album build\n";

// One media file of one page, copied into "sozai" under its stored name.
struct CopyJob {
    int page;
    const char* what; // the kind of file, as the user knows it
    fs::path source;
    std::string name; // storedMediaName
};

std::vector<CopyJob> copyJobs(const BuildRequest& request) {
    std::vector<CopyJob> jobs;
    for (int p = 1; p <= request.pageCount; ++p) {
        const core::PageRecord& row = request.table[p];
        auto add = [&](const std::string& field, const char* what) {
            if (!field.empty())
                jobs.push_back({p, what, fs::path(field), core::storedMediaName(p, field)});
        };
        add(row.image, "画像ファイル");
        if (row.music != core::kContinuationMarker) add(row.music, "MIDI ファイル");
        add(row.sound, "WAV ファイル");
    }
    return jobs;
}

std::string pageOf(int p) {
    return std::to_string(p) + " ページの";
}

std::string quoted(const fs::path& file) {
    return "「" + file.string() + "」";
}

enum class Access { ok, missing, unreadable };

// A file the build can copy: a regular file that opens for reading.
Access readable(const fs::path& file) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Access::missing : Access::unreadable;
    if (!S_ISREG(st.st_mode)) return Access::unreadable;
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Access::unreadable;
    ::close(fd);
    return Access::ok;
}

bool writableFolder(const fs::path& folder) {
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// The checks that need no file system: the page count, the stored names and
// the CP932 text. Fills the album file's bytes when everything can be written.
std::vector<Problem> formatProblems(const BuildRequest& request, std::string* albumBytes) {
    std::vector<Problem> problems;
    if (request.pageCount < 1 || request.pageCount > core::kMaxEditorPage) {
        problems.push_back({0, "作成するページ数 " + std::to_string(request.pageCount) +
                                   " は 1 から " + std::to_string(core::kMaxEditorPage) +
                                   " の範囲にありません。"});
        return problems;
    }
    const fs::path album = albumFile(request.startDir);
    std::string bytes;
    auto jobs = copyJobs(request);
    auto job = jobs.begin();
    for (int p = 1; p <= request.pageCount; ++p) {
        for (; job != jobs.end() && job->page == p; ++job)
            if (!core::isPlainMediaName(job->name))
                problems.push_back({p,
                                    pageOf(p) + job->what + quoted(job->source) +
                                        "は、素材フォルダでの名前「" + job->name +
                                        "」がファイル名として使えません。",
                                    job->source.string()});
        core::PageBlock block = core::writePage(p, request.table[p]);
        if (block.ok())
            bytes += block.bytes;
        else
            problems.push_back({p, block.error, album.string()});
    }
    if (albumBytes && problems.empty()) *albumBytes = std::move(bytes);
    return problems;
}

std::string reasonText(const std::error_code& ec) {
    if (!ec) return "。";
    switch (ec.value()) {
    case ENOENT:
    case ENOTDIR:
        return "：ファイルが見つかりません。";
    case EACCES:
    case EPERM:
        return "：アクセスが許可されていません。";
    case EROFS:
        return "：書き込みのできない場所です。";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return "：ディスクの空きが足りません。";
    case EISDIR:
        return "：同じ名前のフォルダがあります。";
    case EIO:
        return "：読み書きの途中でエラーが起きました。";
    default:
        return "：エラー番号 " + std::to_string(ec.value()) + "。";
    }
}

BuildResult failure(const fs::path& file, const std::string& what, const std::error_code& ec) {
    return {false, file.string(), "アルバムを作成できませんでした。" + what + reasonText(ec)};
}

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// A copy failed: blame the source when it no longer reads, else the target.
BuildResult copyFailure(const CopyJob& job, const fs::path& target, const std::error_code& ec) {
    if (readable(job.source) != Access::ok)
        return failure(job.source,
                       pageOf(job.page) + job.what + quoted(job.source) + "を読み込めません", ec);
    return failure(target,
                   pageOf(job.page) + job.what + "を" + quoted(target) + "にコピーできません", ec);
}

// Identity of a file, so that two spellings of one file are known as one.
struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};

std::optional<FileId> fileId(const fs::path& file) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

// Media that would be copied under one stored name, the later copy replacing
// the earlier one. Two fields that name one file are no clash.
std::vector<Problem> nameClashes(const std::vector<CopyJob>& jobs) {
    std::vector<Problem> problems;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const CopyJob& later = jobs[j];
        for (std::size_t i = 0; i < j; ++i) {
            const CopyJob& earlier = jobs[i];
            if (earlier.name != later.name || earlier.source == later.source) continue;
            const auto a = fileId(earlier.source), b = fileId(later.source);
            if (a && b && *a == *b) continue;
            problems.push_back({later.page,
                                pageOf(earlier.page) + earlier.what + quoted(earlier.source) +
                                    "と" + pageOf(later.page) + later.what + quoted(later.source) +
                                    "は、素材フォルダで同じ名前「" + later.name +
                                    "」になります。どちらかのファイル名を変えてください。",
                                later.source.string()});
            break;
        }
    }
    return problems;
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

std::string workFolderPrefix() {
    return std::string(kWorkFolderName) + "-";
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

// The folder inside "sozai" where copies are staged before they are renamed
// into place: made under a new name, marked and locked for the build's life,
// removed when the build ends, whatever happens. A killed build's folder is
// known by its marker, which no running build holds locked any more.
class WorkFolder {
  public:
    WorkFolder(const fs::path& media, fs::path album) : album_(std::move(album)) {
        error_ = makeUnique(media, workFolderPrefix(), "", folder_,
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
    ~WorkFolder() {
        if (marker_ < 0) return;
        clearWorkFolder(folder_, album_, markerText(marker_));
        ::close(marker_);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const fs::path& path() const { return folder_; }
    const std::error_code& error() const { return error_; }

    // Clears the work folders of builds that were killed, and their temporary files.
    void clearLeftovers(const fs::path& media) const {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(media, ec)) {
            const fs::path folder = entry.path();
            if (folder == folder_ ||
                !isBuildName(folder.filename().string(), workFolderPrefix(), "") ||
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
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                const std::string text = markerText(fd);
                // A marker cut short before its heading was killed before the
                // build made anything else.
                if (text.starts_with(kMarkerHeading) || kMarkerHeading.starts_with(text))
                    clearWorkFolder(folder, album_, text);
            }
            ::close(fd);
        }
    }

    // A new file in folder under prefix, a random part and ".tmp", made only
    // where no file of that name exists, and noted in the marker, so that a
    // later build clears it should this one be killed.
    int createTemp(const fs::path& folder, std::string_view prefix, fs::path& made,
                   std::error_code& ec) const {
        int fd = -1;
        ec = makeUnique(folder, prefix, kTempSuffix, made, [this, &fd](const fs::path& name) {
            // Planned first, so a build killed as it makes the file leaves it noted.
            if (writeAll(marker_, "0 0 " + name.filename().string() + "\n")) return false;
            fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            return fd >= 0;
        });
        if (ec) return -1;
        struct stat st;
        if (::fstat(fd, &st) == 0)
            ec = writeAll(marker_, std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) +
                                       " " + made.filename().string() + "\n");
        else
            ec = lastError();
        if (ec) {
            ::close(fd);
            ::unlink(made.c_str());
            return -1;
        }
        return fd;
    }

  private:
    fs::path folder_;
    fs::path album_;
    int marker_ = -1;
    std::error_code error_;
};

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

void report(const Progress& progress, const fs::path& file) {
    if (progress) progress(file);
}

} // namespace

fs::path viewerSource(const fs::path& startDir, const fs::path& programDir) {
    const fs::path inStartDir = core::kitViewer(startDir);
    std::error_code ec;
    if (programDir.empty() || fs::exists(inStartDir, ec)) return inStartDir;
    const fs::path besideProgram = core::kitViewer(programDir);
    return fs::exists(besideProgram, ec) ? besideProgram : inStartDir;
}

std::vector<Problem> checkBuild(const BuildRequest& request) {
    std::vector<Problem> problems = formatProblems(request, nullptr);
    if (request.pageCount < 1 || request.pageCount > core::kMaxEditorPage) return problems;

    for (const CopyJob& job : copyJobs(request)) {
        switch (readable(job.source)) {
        case Access::ok:
            break;
        case Access::missing:
            problems.push_back(
                {job.page, pageOf(job.page) + job.what + quoted(job.source) + "が見つかりません。",
                 job.source.string()});
            break;
        case Access::unreadable:
            problems.push_back(
                {job.page, pageOf(job.page) + job.what + quoted(job.source) + "を読み込めません。",
                 job.source.string()});
            break;
        }
    }
    for (Problem& clash : nameClashes(copyJobs(request)))
        problems.push_back(std::move(clash));

    switch (readable(request.viewerProgram)) {
    case Access::ok:
        break;
    case Access::missing:
        problems.push_back(
            {0, "アルバム表示プログラム" + quoted(request.viewerProgram) + "が見つかりません。",
             request.viewerProgram.string()});
        break;
    case Access::unreadable:
        problems.push_back(
            {0, "アルバム表示プログラム" + quoted(request.viewerProgram) + "を読み込めません。",
             request.viewerProgram.string()});
        break;
    }

    // The build adds entries to both folders, or creates them when missing.
    std::error_code ec;
    const fs::path album = albumFolder(request.startDir);
    const fs::path media = mediaFolder(request.startDir);
    if (!fs::exists(album, ec)) {
        if (!writableFolder(request.startDir))
            problems.push_back(
                {0, "フォルダ" + quoted(request.startDir) + "にアルバムフォルダを作れません。",
                 request.startDir.string()});
    } else {
        if (!writableFolder(album))
            problems.push_back(
                {0, "アルバムフォルダ" + quoted(album) + "に書き込めません。", album.string()});
        if (fs::exists(media, ec) && !writableFolder(media))
            problems.push_back(
                {0, "素材フォルダ" + quoted(media) + "に書き込めません。", media.string()});
    }
    // In page order, the problems that are no page's last.
    std::stable_sort(problems.begin(), problems.end(), [](const Problem& a, const Problem& b) {
        return (a.page == 0 ? INT_MAX : a.page) < (b.page == 0 ? INT_MAX : b.page);
    });
    return problems;
}

BuildResult runBuild(const BuildRequest& request, const Progress& progress) {
    const fs::path album = albumFolder(request.startDir);
    const fs::path media = mediaFolder(request.startDir);
    const fs::path albumPath = albumFile(request.startDir);

    // Nothing is written unless every block and every name can be.
    std::string albumBytes;
    std::vector<Problem> problems = formatProblems(request, &albumBytes);
    std::vector<CopyJob> jobs = copyJobs(request);
    if (problems.empty()) problems = nameClashes(jobs);
    if (!problems.empty())
        return {false, problems.front().file.empty() ? albumPath.string() : problems.front().file,
                problems.front().message};

    std::error_code ec;
    fs::create_directories(media, ec);
    if (ec) return failure(media, "素材フォルダ" + quoted(media) + "を作れません", ec);
    WorkFolder work(media, album);
    if (work.error())
        return failure(media, "素材フォルダ" + quoted(media) + "に書き込めません", work.error());
    work.clearLeftovers(media);

    // A source inside "sozai" may be the target of a page copied before it:
    // keep its old content aside first, so no page gets another page's media.
    // A source that is its own target is left as it is.
    const std::size_t count = jobs.size();
    std::vector<std::optional<FileId>> sourceIds(count), targetIds(count);
    for (std::size_t i = 0; i < count; ++i) {
        sourceIds[i] = fileId(jobs[i].source);
        targetIds[i] = fileId(media / jobs[i].name);
    }
    std::vector<bool> self(count);
    std::vector<fs::path> from(count);
    for (std::size_t i = 0; i < count; ++i) {
        from[i] = jobs[i].source;
        if (!sourceIds[i]) continue;
        bool overwrittenFirst = false;
        for (std::size_t j = 0; j < i && !overwrittenFirst; ++j)
            overwrittenFirst = !self[j] && targetIds[j] == sourceIds[i];
        if (overwrittenFirst) {
            from[i] = work.path() / ("snapshot-" + std::to_string(i));
            if (std::error_code snap = snapshot(jobs[i].source, from[i]))
                return copyFailure(jobs[i], media, snap);
        } else {
            self[i] = targetIds[i] == sourceIds[i];
        }
    }

    for (std::size_t i = 0; i < count; ++i) {
        const CopyJob& job = jobs[i];
        const fs::path target = media / job.name;
        // A file that was not there when the build began may be another page's
        // copy, made since: the source is named, whatever is there now.
        if (!sourceIds[i])
            return failure(job.source,
                           pageOf(job.page) + job.what + quoted(job.source) + "を読み込めません",
                           std::make_error_code(std::errc::no_such_file_or_directory));
        if (self[i]) continue;
        report(progress, job.source);
        bool copied = false;
        if (std::error_code copy = copyInto(from[i], work.path() / job.name, target, copied))
            return copied ? failure(target,
                                    pageOf(job.page) + job.what + "を" + quoted(target) +
                                        "に置けません",
                                    copy)
                          : copyFailure(job, target, copy);
    }

    const fs::path viewer = viewerCopy(request.startDir);
    report(progress, request.viewerProgram);
    bool copied = false;
    fs::path viewerTemp;
    std::error_code copy;
    const int viewerFd = work.createTemp(album, kViewerCopyTempPrefix, viewerTemp, copy);
    if (viewerFd >= 0) {
        ::close(viewerFd);
        copy = copyInto(request.viewerProgram, viewerTemp, viewer, copied);
    }
    if (copy) {
        if (!copied && readable(request.viewerProgram) != Access::ok)
            return failure(request.viewerProgram,
                           "アルバム表示プログラム" + quoted(request.viewerProgram) +
                               "を読み込めません",
                           copy);
        return failure(viewer, "アルバム表示プログラムを" + quoted(viewer) + "にコピーできません",
                       copy);
    }

    // The album file changes last and at once: a failed or killed build
    // leaves the old one as it was.
    report(progress, albumPath);
    fs::path temp;
    const int albumFd = work.createTemp(album, kAlbumFileTempPrefix, temp, ec);
    if (albumFd >= 0) {
        ec = writeDurably(albumFd, albumBytes);
        if (!ec) fs::rename(temp, albumPath, ec);
        if (ec) {
            std::error_code ignored;
            fs::remove(temp, ignored);
        }
    }
    if (ec)
        return failure(albumPath, "アルバムファイル" + quoted(albumPath) + "を書き込めません", ec);
    syncFolder(album);
    return {true, {}, {}};
}

} // namespace albumbuild
