// album-web: an album folder written as one web page that opens anywhere.
#include "cli/Terminal.h"
#include "core/ExportProgram.h"
#include "core/PageModel.h"
#include "exportfloor/CommandLine.h"
#include "web/Export.h"

#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// The program's own flag: the page opens turning its pages by itself.
constexpr const char* kAutoplay = "--autoplay";

const char* const kHelp =
    "使い方: album-web [--autoplay] [--page-seconds 秒] [--soundfont ファイル] [--quiet]\n"
    "       アルバムのフォルダ 出力.html\n"
    "アルバムのフォルダ（data.pgb と sozai のあるフォルダ）を、ビューアのとおりに\n"
    "ページをめくれる 1 つのウェブページ（HTML ファイル）に書き出します。写真、曲、\n"
    "音声、フォントはすべてファイルの中に入り、ネットにつながずにどのブラウザでも開けます。\n"
    "  --autoplay         "
    "ページを開くと自動でページをめくります（ページの「自動再生」で切り替え）。\n"
    "  --page-seconds 秒  自動でめくるときの 1 ページの最短の長さ（既定 6 秒）。WAV のある\n"
    "                     ページはその長さと 1 秒を足した長さ以上になります。\n"
    "  --soundfont ファイル  曲に使う General MIDI の SoundFont（既定はビューアと同じ）。\n"
    "  --quiet            進み具合を表示しません。\n"
    "  --progress-lines   進み具合を 1 行ずつ標準出力に書きます（アルバムビューアが使います）。\n"
    "  --help             この説明を表示します。\n"
    "\n"
    "Usage: album-web [--autoplay] [--page-seconds S] [--soundfont FILE] [--quiet]\n"
    "       ALBUM_FOLDER OUTPUT.html\n"
    "Writes an album folder (holding data.pgb and sozai) as one web page whose pages\n"
    "turn as in the album viewer. Pictures, tunes, sounds and fonts are all inside the\n"
    "file: it opens offline in any current browser.\n"
    "  --autoplay         the page opens turning its pages by itself (its 自動再生 switch\n"
    "                     turns that off and on).\n"
    "  --page-seconds S   shortest time a page is shown when turning by itself (6 by\n"
    "                     default); a page with a WAV sound lasts at least that sound plus 1 s.\n"
    "  --soundfont FILE   the General MIDI SoundFont for the tunes (the viewer's by default).\n"
    "  --quiet            no progress bar.\n"
    "  --progress-lines   progress as lines on standard output (for the album viewer).\n"
    "  --help             this text.\n";

} // namespace

int main(int argc, char** argv) {
    cli::Options options;
    options.pageSeconds = core::kDefaultPageSeconds;
    if (const auto status = cli::parseOptions(argc, argv, core::kWebExporterName, kHelp,
                                              "HTML ファイル", {kAutoplay}, options))
        return *status;

    exportfloor::CommandLine command(argv, core::kWebExporterName, options);
    av_log_set_level(AV_LOG_ERROR); // one line per problem, no library chatter
    web::ExportRequest request;
    command.fill(request);
    request.autoplay = options.given(kAutoplay);
    const web::ExportResult result =
        command.run("ウェブページを書き込めません", [&] { return web::exportAlbum(request); });
    if (const int status = command.finish(result)) return status;
    cli::Terminal& terminal = command.terminal();
    if (!options.quiet)
        terminal.message(request.output.string() + "（" + std::to_string(result.pages) +
                         " ページ、" + cli::megabytes(result.bytes) + "）");
    if (result.bytes > web::kAttachmentBytes)
        terminal.message("ファイルが " + cli::megabytes(result.bytes) +
                         " あります。25 MB を超えるファイルはメールやメッセンジャーで送れない"
                         "ことがあります。");
    return 0;
}
