// album-pdf: an album folder written as a printable photo book.
#include "cli/Terminal.h"
#include "core/ExportProgram.h"
#include "exportfloor/CommandLine.h"
#include "pdf/Export.h"

#include <cstdio>
#include <malloc.h>

namespace {

cli::Program program(cli::Options& options, pdf::Paper& paper) {
    cli::Program p{
        core::kPdfExporterName,
        {"アルバムのフォルダ 出力.pdf", "ALBUM_FOLDER OUTPUT.pdf"},
        {"アルバムのフォルダ（data.pgb と sozai のあるフォルダ）を、印刷できるフォトブックの\n"
         "PDF に書き出します。表紙のあと、アルバムの 1 ページを横向きの 1 枚に、ビューアが\n"
         "見せる見開きのとおりに置きます。写真は元のファイルのまま入り、文字は文字として\n"
         "入ります。1 枚に入りきらない文章は次の紙に続きます（「3-2」）。\n",
         "Writes an album folder (holding data.pgb and sozai) as a printable photo book\n"
         "in PDF: a cover sheet, then each album page on a landscape sheet of its own,\n"
         "laid out as the open book the album viewer shows. Photos go in as their stored\n"
         "files, text as text; a text longer than its leaf goes on over the next sheet\n"
         "(\"3-2\").\n"},
        "PDF ファイル",
        {{"--paper",
          "",
          {"a4|a5|letter", "a4|a5|letter"},
          {"紙の大きさ。いつも横向きです。", "the paper, always landscape."},
          {"既定 a4", "a4 by default"},
          [&paper](const std::string& value) -> std::optional<std::string> {
              const std::optional<pdf::Paper> named = pdf::paperNamed(value);
              if (!named) return "--paper には a4、a5、letter のどれかを指定してください: " + value;
              paper = *named;
              return std::nullopt;
          }}}};
    // Paper has no page time and no sound: those options are unknown here.
    for (cli::Option& o : cli::sharedOptions(options, cli::Sound::none))
        p.options.push_back(std::move(o));
    return p;
}

} // namespace

int main(int argc, char** argv) {
    // The artwork's pictures and each photo's stream pass through large
    // buffers: memory freed is kept for the next instead of being given back
    // and faulted in again, photo after photo.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    pdf::Paper paper = pdf::kA4;
    cli::Options options;
    if (const auto status = cli::parseOptions(argc, argv, program(options, paper), options))
        return *status;

    exportfloor::CommandLine command(argv, core::kPdfExporterName, options);
    pdf::ExportRequest request;
    command.fill(request);
    request.paper = paper;
    const pdf::ExportResult result =
        command.run(pdf::kCannotWrite, [&] { return pdf::exportAlbum(request); });
    if (const int status = command.finish(result)) return status;
    cli::Terminal& terminal = command.terminal();
    if (!options.quiet)
        terminal.message(request.output.string() + "（" + std::to_string(result.pages) +
                         " ページ、" + std::to_string(result.sheets) + " 枚、" +
                         cli::megabytes(result.bytes) + "）");
    return 0;
}
