/*
 * Shared steps of every export. openExport checks the album folder, rejects an output among the
 * album's own files, creates the output and reads the album. Each failure fills result.error and
 * returns nullopt. soundFontOf picks the SoundFont, and ProgressTeller turns fractions into
 * progress reports with a time estimate.
 */
#include "exportfloor/Export.h"

#include "core/AlbumLayout.h"
#include "media/MediaFiles.h"

namespace fs = std::filesystem;

namespace exportfloor {

void markCancelled(ExportResult& result) {
    result.ok = false;
    result.cancelled = true;
    result.error = "書き出しを中断しました。";
}

std::optional<OpenedExport> openExport(const ExportRequest& request, std::string_view program,
                                       const files::OutputFile::LooksMine& looksMine,
                                       ExportResult& result) {
    std::error_code ec;
    // The error_code form, so a missing or unreadable path counts as "no folder" instead of
    // throwing.
    if (!fs::is_directory(request.album, ec)) {
        result.error = "アルバムのフォルダがありません: " + request.album.string();
        return std::nullopt;
    }
    if (core::isAlbumOwnFile(request.album, request.output)) {
        result.error = core::albumOwnFileText(request.output.string());
        // Marked misused so that finish returns status 2.
        result.misused = true;
        return std::nullopt;
    }
    std::optional<files::OutputFile> output =
        files::OutputFile::create(request.output, program, looksMine, &result.error,
                                  [&request](const std::string& text) { request.warnOf(text); });
    if (!output) return std::nullopt;

    // The album, its complete pages after the reader's message.
    core::AlbumFolderRead album = core::readAlbumFolder(request.album);
    // An album with no pages fails with the reader's own problem if it gave one, otherwise with a
    // fixed message. A problem alongside pages is only a warning.
    if (album.read.pageCount < 1) {
        result.error = album.problem.empty() ? "アルバムにページがありません。" : album.problem;
        return std::nullopt;
    }
    if (!album.problem.empty()) request.warnOf(album.problem);
    return OpenedExport{std::move(album), std::move(*output)};
}

std::optional<fs::path> soundFontOf(const TimedExportRequest& request) {
    // A SoundFont named in the request wins; otherwise the candidates are searched, and the result
    // may be nullopt.
    return request.soundFont ? request.soundFont
                             : media::findSoundFont(media::soundFontCandidates());
}

void ProgressTeller::tell(int pagesDone, int pageCount, double fraction) const {
    if (!request_.progress) return;
    fraction = std::clamp(fraction, 0.0, 1.0);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    // Remaining time is elapsed × (1 − fraction) / fraction: 30 s at 0.25 gives 90 s. Below 1 % it
    // is −1, since the estimate is still too unsteady to show.
    const double left = fraction > 0.01 ? elapsed * (1 - fraction) / fraction : -1;
    request_.progress(core::progressAt(pagesDone, pageCount, fraction, left));
}

} // namespace exportfloor
