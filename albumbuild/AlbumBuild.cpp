#include "albumbuild/AlbumBuild.h"

#include "core/AlbumFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace albumbuild {
namespace {

// Temporary names in the album folder; a leading dot never meets a stored
// media name, which always starts with the page number.
constexpr const char* kAlbumFileTemp = ".data.pgb.tmp";
constexpr const char* kViewerCopyTemp = ".ｱﾙﾊﾞﾑ.tmp";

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

// The folder where copies are staged before they are renamed into place;
// removed when the build ends, whatever happens.
class WorkFolder {
  public:
    explicit WorkFolder(fs::path folder) : folder_(std::move(folder)) {
        fs::remove_all(folder_, error_); // left by a build that was killed
        if (!error_) fs::create_directory(folder_, error_);
    }
    ~WorkFolder() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const fs::path& path() const { return folder_; }
    const std::error_code& error() const { return error_; }

  private:
    fs::path folder_;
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

// Writes the whole file and makes it reach the disk before it is renamed into place.
std::error_code writeDurably(const fs::path& file, const std::string& bytes) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return lastError();
    std::error_code ec;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ec = lastError();
            break;
        }
        done += static_cast<std::size_t>(n);
    }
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
    if (!problems.empty())
        return {false, problems.front().file.empty() ? albumPath.string() : problems.front().file,
                problems.front().message};

    std::error_code ec;
    fs::create_directories(media, ec);
    if (ec) return failure(media, "素材フォルダ" + quoted(media) + "を作れません", ec);
    WorkFolder work(media / kWorkFolderName);
    if (work.error())
        return failure(media, "素材フォルダ" + quoted(media) + "に書き込めません", work.error());

    // A source inside "sozai" may be the target of a page copied before it:
    // keep its old content aside first, so no page gets another page's media.
    // A source that is its own target is left as it is.
    std::vector<CopyJob> jobs = copyJobs(request);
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
        // A file that was not there when the build began may be another page's copy.
        if (!sourceIds[i])
            return copyFailure(job, target,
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
    if (std::error_code copy =
            copyInto(request.viewerProgram, album / kViewerCopyTemp, viewer, copied)) {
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
    const fs::path temp = album / kAlbumFileTemp;
    ec = writeDurably(temp, albumBytes);
    if (!ec) fs::rename(temp, albumPath, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return failure(albumPath, "アルバムファイル" + quoted(albumPath) + "を書き込めません", ec);
    }
    syncFolder(album);
    return {true, {}, {}};
}

} // namespace albumbuild
