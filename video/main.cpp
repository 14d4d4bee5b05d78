// album-video: an album folder played into an MP4, as the viewer shows it.
#include "cli/Terminal.h"
#include "core/ExportProgram.h"
#include "exportfloor/CommandLine.h"
#include "video/Export.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

cli::Program program(cli::Options& options) {
    return {core::kVideoExporterName,
            {"アルバムのフォルダ 出力.mp4", "ALBUM_FOLDER OUTPUT.mp4"},
            {"アルバムのフォルダ（data.pgb と sozai のあるフォルダ）を、ビューアが見せる\n"
             "とおりにページを順に再生した MP4 動画（H.264 と AAC）に書き出します。\n",
             "Plays an album folder (holding data.pgb and sozai) page after page into an\n"
             "MP4 video (H.264 and AAC), as the album viewer shows and sounds it.\n"},
            "MP4 ファイル",
            cli::sharedOptions(options, cli::Sound::played)};
}

} // namespace

// cli::parseOptions fills options while it reads argv; a status coming back ends the program with
// that status, and only when none comes back does the export go on.
int main(int argc, char** argv) {
    cli::Options options;
    if (const auto status = cli::parseOptions(argc, argv, program(options), options))
        return *status;

    exportfloor::CommandLine command(argv, core::kVideoExporterName, options);
    // Only errors from the FFmpeg libraries are logged, so their routine messages do not mix with
    // the program's own.
    av_log_set_level(AV_LOG_ERROR); // one line per problem, no library chatter
    video::ExportRequest request;
    command.fill(request);
    // The request filled from the command line is exported inside command.run, which is given the
    // text for a video that cannot be written; finish turns that outcome into the exit status.
    return command.finish(
        command.run("動画を書き込めません", [&] { return video::exportAlbum(request); }));
}
