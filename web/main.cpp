// album-web: an album folder written as one web page that opens anywhere.
#include "cli/Terminal.h"
#include "core/ExportProgram.h"
#include "exportfloor/CommandLine.h"
#include "web/Export.h"

#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// The command's description: its name, its usage and help in Japanese and English, and the
// --autoplay flag. The options shared with the sound exporters are added after the flag. The
// flag's handler captures main's autoplay by reference, so that variable must outlive the parsing.
cli::Program program(cli::Options& options, bool& autoplay) {
    cli::Program p{
        core::kWebExporterName,
        {"アルバムのフォルダ 出力.html", "ALBUM_FOLDER OUTPUT.html"},
        {"アルバムのフォルダ（data.pgb と sozai のあるフォルダ）を、ビューアのとおりに\n"
         "ページをめくれる 1 つのウェブページ（HTML ファイル）に書き出します。写真、曲、\n"
         "音声、フォントはすべてファイルの中に入り、ネットにつながずにどのブラウザでも開けます。\n",
         "Writes an album folder (holding data.pgb and sozai) as one web page whose pages\n"
         "turn as in the album viewer. Pictures, tunes, sounds and fonts are all inside the\n"
         "file: it opens offline in any current browser.\n"},
        "HTML ファイル",
        {{"--autoplay",
          "",
          {},
          {"ページを開くと自動でページをめくります（ページの「自動再生」で\n切り替え）。",
           "the page opens turning its pages by itself (its 自動再生 switch\n"
           "turns that off and on)."},
          {},
          [&autoplay](const std::string&) -> std::optional<std::string> {
              // Written through the captured reference, so main's local holds the flag once
              // parsing returns; the flag takes no value and returns no message.
              autoplay = true;
              return std::nullopt;
          }}}};
    // Moved in after --autoplay, so the shared options follow it in the option list.
    for (cli::Option& o : cli::sharedOptions(options, cli::Sound::playedWhenTurningByItself))
        p.options.push_back(std::move(o));
    return p;
}

} // namespace

int main(int argc, char** argv) {
    cli::Options options;
    bool autoplay = false;
    // Any status from parsing ends the program with that status before anything is exported.
    if (const auto status = cli::parseOptions(argc, argv, program(options, autoplay), options))
        return *status;

    exportfloor::CommandLine command(argv, core::kWebExporterName, options);
    av_log_set_level(AV_LOG_ERROR); // one line per problem, no library chatter
    web::ExportRequest request;
    command.fill(request);
    // Copied after fill, so the request carries the flag parsed above.
    request.autoplay = autoplay;
    const web::ExportResult result =
        command.run("ウェブページを書き込めません", [&] { return web::exportAlbum(request); });
    // A nonzero status from finish ends the program before any summary is printed.
    if (const int status = command.finish(result)) return status;
    cli::Terminal& terminal = command.terminal();
    if (!options.quiet)
        terminal.message(request.output.string() + "（" + std::to_string(result.pages) +
                         " ページ、" + cli::megabytes(result.bytes) + "）");
    // Checked outside the quiet test, so this size warning is printed even when quiet is set.
    if (result.bytes > web::kAttachmentBytes)
        terminal.message("ファイルが " + cli::megabytes(result.bytes) +
                         " あります。25 MB を超えるファイルはメールやメッセンジャーで送れない"
                         "ことがあります。");
    return 0;
}
