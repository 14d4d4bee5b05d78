#include "albumbuild/AlbumBuild.h"

#include "albumbuild/WorkFolder.h"
#include "core/AlbumFile.h"
#include "files/NewFile.h"
#include "photos/Photo.h"
#include "photos/PictureFormat.h"
#include "photos/TurnPicture.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace albumbuild {
namespace {

// Conversions run side by side, each holding a whole photo (about 130 MB for
// 12 MP): two keep both cores of a small machine busy within 400 MB.
constexpr unsigned kMaxConversions = 2;

const char* const kPicture = "画像ファイル";

// A phone picture (HEIC, AVIF, PNG, WebP, told by content) is stored as the
// JPEG the build makes of it; a JPEG, BMP or GIF is copied as it is.
bool convertsToJpeg(const std::string& picture) {
    return !picture.empty() && photos::isConverted(photos::formatOf(picture));
}

// The source's name with its ending replaced by ".jpg", or ".jpg" added.
std::string jpegNamed(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    const bool hasEnding = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasEnding ? path.substr(0, dot) : path) + ".jpg";
}

// Page p as the album stores it: a converted picture goes by its JPEG's name.
core::PageRecord storedRow(const BuildRequest& request, int p) {
    core::PageRecord row = request.table[p];
    if (convertsToJpeg(row.image)) row.image = jpegNamed(row.image);
    return row;
}

// The media of pages 1..N in page order, each under its stored name.
std::vector<MediaFile> copyJobs(const BuildRequest& request) {
    std::vector<MediaFile> jobs;
    for (int p = 1; p <= request.pageCount; ++p) {
        const core::PageRecord& row = request.table[p];
        const core::PageRecord stored = storedRow(request, p);
        auto add = [&](const std::string& field, const std::string& storedAs, const char* what,
                       bool converted) {
            if (field.empty()) return;
            jobs.push_back(
                {p, what, fs::path(field), core::storedMediaName(p, storedAs), fs::path(field)});
            jobs.back().converted = converted;
        };
        add(row.image, stored.image, kPicture, convertsToJpeg(row.image));
        if (!row.image.empty()) jobs.back().turn = core::turnOf(request.turns, row.image);
        if (row.music != core::kContinuationMarker)
            add(row.music, row.music, "MIDI ファイル", false);
        add(row.sound, row.sound, "WAV ファイル", false);
    }
    return jobs;
}

std::string pageOf(int p) {
    return std::to_string(p) + " ページの";
}

std::string quoted(const fs::path& file) {
    return "「" + file.string() + "」";
}

// A picture past the cap every reader of pictures keeps to is neither
// converted nor copied.
std::string pictureOverCap(const MediaFile& job) {
    if (job.what != kPicture) return {};
    const std::string why = photos::overFileCap(job.source);
    return why.empty()
               ? why
               : pageOf(job.page) + job.what + quoted(job.source) + "を読み込めません：" + why;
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
        core::PageBlock block = core::writePage(p, storedRow(request, p));
        if (block.ok())
            bytes += block.bytes;
        else
            problems.push_back({p, block.error, album.string()});
    }
    if (albumBytes && problems.empty()) *albumBytes = std::move(bytes);
    return problems;
}

BuildResult failure(const fs::path& file, const std::string& what, const std::error_code& ec) {
    return {false, file.string(), "アルバムを作成できませんでした。" + what + reasonText(ec)};
}

// Why a source that no longer reads failed to copy: a copy from a folder
// says only that its argument is invalid.
std::error_code sourceError(const fs::path& source, const std::error_code& copyError) {
    std::error_code ec;
    return fs::is_directory(source, ec) ? std::make_error_code(std::errc::is_a_directory)
                                        : copyError;
}

// A copy failed: blame the source when it no longer reads, else the target.
BuildResult copyFailure(const MediaFile& job, const fs::path& target, const std::error_code& ec) {
    if (readable(job.source) != Access::ok)
        return failure(job.source,
                       pageOf(job.page) + job.what + quoted(job.source) + "を読み込めません",
                       sourceError(job.source, ec));
    return failure(target,
                   pageOf(job.page) + job.what + "を" + quoted(target) + "にコピーできません", ec);
}

// Media that would be copied under one stored name, the later copy replacing
// the earlier one. Two fields that name one file are no clash.
std::vector<Problem> nameClashes(const std::vector<MediaFile>& jobs) {
    std::vector<Problem> problems;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const MediaFile& later = jobs[j];
        for (std::size_t i = 0; i < j; ++i) {
            const MediaFile& earlier = jobs[i];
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

void report(const Progress& progress, const fs::path& file) {
    if (progress) progress(file);
}

// Converts the phone pictures into JPEGs in the work folder and turns the
// pictures to be turned, side by side, before anything in the album changes:
// one that cannot be converted or turned refuses the build as it stands. A
// JPEG's turn is its head alone, which the placing puts before its scan.
BuildResult convertPictures(const WorkFolder& work, std::vector<MediaFile>& files,
                            const Progress& progress) {
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < files.size(); ++i)
        if ((files[i].converted || files[i].turn != 0) && files[i].sourceId && !files[i].inPlace)
            pending.push_back(i);
    std::vector<std::string> reasons(files.size());
    std::vector<std::error_code> staging(files.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex reporting;
    auto convert = [&] {
        for (std::size_t k; !failed && (k = next++) < pending.size();) {
            MediaFile& file = files[pending[k]];
            {
                const std::lock_guard<std::mutex> lock(reporting);
                report(progress, file.source);
            }
            if (file.converted) {
                const photos::ConvertedPhoto photo = photos::convertToJpeg(file.from, file.turn);
                if (!photo.ok())
                    reasons[pending[k]] = photo.error;
                else
                    staging[pending[k]] = work.stage(file, photo.jpeg);
            } else {
                photos::TurnedPicture turned = photos::turnPicture(file.from, file.turn);
                if (!turned.ok()) {
                    reasons[pending[k]] = turned.error;
                } else if (turned.restFrom >= 0) {
                    file.head = std::move(turned.bytes);
                    file.restFrom = turned.restFrom;
                } else {
                    staging[pending[k]] = work.stage(file, turned.bytes);
                }
            }
            if (!reasons[pending[k]].empty() || staging[pending[k]]) failed = true;
        }
    };
    const unsigned helpers = unsigned(std::min<std::size_t>(
        {std::max(1u, std::thread::hardware_concurrency()), kMaxConversions, pending.size()}));
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < helpers; ++t)
        threads.emplace_back(convert);
    convert();
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const MediaFile& file = files[i];
        if (!reasons[i].empty())
            return {false, file.source.string(),
                    "アルバムを作成できませんでした。" + pageOf(file.page) + file.what +
                        quoted(file.source) +
                        (file.converted ? "を JPEG に変換できません：" : "を回転できません：") +
                        reasons[i]};
        if (staging[i])
            return failure(file.source,
                           pageOf(file.page) + file.what + quoted(file.source) +
                               (file.converted ? "を変換した JPEG を書き込めません"
                                               : "を回転した画像を書き込めません"),
                           staging[i]);
    }
    return {true, {}, {}};
}

} // namespace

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

    for (const MediaFile& job : copyJobs(request)) {
        switch (readable(job.source)) {
        case Access::ok:
            if (const std::string why = pictureOverCap(job); !why.empty())
                problems.push_back({job.page, why, job.source.string()});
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
    const fs::path media = mediaFolder(request.startDir);
    const fs::path albumPath = albumFile(request.startDir);

    // Nothing is written unless every block and every name can be.
    std::string albumBytes;
    std::vector<Problem> problems = formatProblems(request, &albumBytes);
    std::vector<MediaFile> files = copyJobs(request);
    if (problems.empty()) problems = nameClashes(files);
    if (!problems.empty())
        return {false, problems.front().file.empty() ? albumPath.string() : problems.front().file,
                problems.front().message};
    for (const MediaFile& file : files)
        if (const std::string why = pictureOverCap(file); !why.empty())
            return {false, file.source.string(), "アルバムを作成できませんでした。" + why};

    std::error_code ec;
    fs::create_directories(media, ec);
    if (ec) return failure(media, "素材フォルダ" + quoted(media) + "を作れません", ec);
    WorkFolder work(request.startDir);
    if (work.error())
        return failure(media, "素材フォルダ" + quoted(media) + "に書き込めません", work.error());
    work.clearLeftovers();

    std::size_t failed = 0;
    if (std::error_code kept = work.prepare(files, failed))
        return copyFailure(files[failed], media, kept);
    if (BuildResult converted = convertPictures(work, files, progress); !converted.ok)
        return converted;

    for (const MediaFile& file : files) {
        const fs::path target = media / file.name;
        // A file that was not there when the build began may be another page's
        // copy, made since: the source is named, whatever is there now.
        if (!file.sourceId)
            return failure(file.source,
                           pageOf(file.page) + file.what + quoted(file.source) + "を読み込めません",
                           std::make_error_code(std::errc::no_such_file_or_directory));
        if (file.inPlace) continue;
        report(progress, file.source);
        bool copied = false;
        if (std::error_code copy = work.place(file, copied))
            return copied ? failure(target,
                                    pageOf(file.page) + file.what + "を" + quoted(target) +
                                        "に置けません",
                                    copy)
                          : copyFailure(file, target, copy);
    }

    const fs::path viewer = viewerCopy(request.startDir);
    report(progress, request.viewerProgram);
    bool copied = false;
    if (std::error_code copy = work.replaceViewerCopy(request.viewerProgram, copied)) {
        if (!copied && readable(request.viewerProgram) != Access::ok)
            return failure(request.viewerProgram,
                           "アルバム表示プログラム" + quoted(request.viewerProgram) +
                               "を読み込めません",
                           sourceError(request.viewerProgram, copy));
        return failure(viewer, "アルバム表示プログラムを" + quoted(viewer) + "にコピーできません",
                       copy);
    }

    // The album file changes last and at once: a failed or killed build
    // leaves the old one as it was.
    report(progress, albumPath);
    if (std::error_code write = work.replaceAlbumFile(albumBytes)) {
        // The album is written; only its staying through a power cut is not sure.
        if (files::inPlaceButFolderNotSynced(write))
            return {false, albumPath.string(),
                    "アルバムファイル" + quoted(albumPath) +
                        "は書き込みましたが、そのフォルダをディスクに同期できません" +
                        reasonText(write) + "停電などがあると、前のアルバムに戻ることがあります。"};
        return failure(albumPath, "アルバムファイル" + quoted(albumPath) + "を書き込めません",
                       write);
    }
    return {true, {}, {}};
}

} // namespace albumbuild
