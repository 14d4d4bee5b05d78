// album-video: an album folder played into an MP4, as the viewer shows it.
#include "cli/Terminal.h"
#include "core/ExportProgram.h"
#include "core/PageModel.h"
#include "exportfloor/CommandLine.h"
#include "video/Export.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

const char* const kHelp =
    "使い方: album-video [--page-seconds 秒] [--soundfont ファイル] [--quiet] アルバムのフォルダ "
    "出力.mp4\n"
    "アルバムのフォルダ（data.pgb と sozai のあるフォルダ）を、ビューアが見せる\n"
    "とおりにページを順に再生した MP4 動画（H.264 と AAC）に書き出します。\n"
    "  --page-seconds 秒  1 ページの最短の長さ（既定 6 秒）。WAV のあるページは\n"
    "                     その長さと 1 秒を足した長さ以上になります。\n"
    "  --soundfont ファイル  曲に使う General MIDI の SoundFont（既定はビューアと同じ）。\n"
    "  --quiet            進み具合を表示しません。\n"
    "  --progress-lines   進み具合を 1 行ずつ標準出力に書きます（アルバムビューアが使います）。\n"
    "  --help             この説明を表示します。\n"
    "\n"
    "Usage: album-video [--page-seconds S] [--soundfont FILE] [--quiet] ALBUM_FOLDER OUTPUT.mp4\n"
    "Plays an album folder (holding data.pgb and sozai) page after page into an\n"
    "MP4 video (H.264 and AAC), as the album viewer shows and sounds it.\n"
    "  --page-seconds S   shortest time a page is shown (6 by default); a page\n"
    "                     with a WAV sound lasts at least that sound plus 1 s.\n"
    "  --soundfont FILE   the General MIDI SoundFont for the tunes (the viewer's by default).\n"
    "  --quiet            no progress bar.\n"
    "  --progress-lines   progress as lines on standard output (for the album viewer).\n"
    "  --help             this text.\n";

} // namespace

int main(int argc, char** argv) {
    cli::Options options;
    options.pageSeconds = core::kDefaultPageSeconds;
    if (const auto status = cli::parseOptions(argc, argv, core::kVideoExporterName, kHelp,
                                              "MP4 ファイル", {}, options))
        return *status;

    exportfloor::CommandLine command(argv, core::kVideoExporterName, options);
    av_log_set_level(AV_LOG_ERROR); // one line per problem, no library chatter
    video::ExportRequest request;
    command.fill(request);
    return command.finish(
        command.run("動画を書き込めません", [&] { return video::exportAlbum(request); }));
}
