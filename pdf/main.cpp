// album-pdf: an album folder written as a printable photo book.
#include "cli/Terminal.h"
#include "core/ExportProgram.h"
#include "exportfloor/CommandLine.h"
#include "pdf/Export.h"

#include <cstdio>
#include <malloc.h>
#include <string_view>
#include <vector>

namespace {

const char* const kHelp =
    "使い方: album-pdf [--paper a4|a5|letter] [--quiet] アルバムのフォルダ 出力.pdf\n"
    "アルバムのフォルダ（data.pgb と sozai のあるフォルダ）を、印刷できるフォトブックの\n"
    "PDF に書き出します。表紙のあと、アルバムの 1 ページを横向きの 1 枚に、ビューアが\n"
    "見せる見開きのとおりに置きます。写真は元のファイルのまま入り、文字は文字として\n"
    "入ります。1 枚に入りきらない文章は次の紙に続きます（「3-2」）。\n"
    "  --paper a4|a5|letter  紙の大きさ（既定 a4、いつも横向き）。\n"
    "  --quiet            進み具合を表示しません。\n"
    "  --progress-lines   進み具合を 1 行ずつ標準出力に書きます（アルバムビューアが使います）。\n"
    "  --help             この説明を表示します。\n"
    "\n"
    "Usage: album-pdf [--paper a4|a5|letter] [--quiet] ALBUM_FOLDER OUTPUT.pdf\n"
    "Writes an album folder (holding data.pgb and sozai) as a printable photo book\n"
    "in PDF: a cover sheet, then each album page on a landscape sheet of its own,\n"
    "laid out as the open book the album viewer shows. Photos go in as their stored\n"
    "files, text as text; a text longer than its leaf goes on over the next sheet\n"
    "(\"3-2\").\n"
    "  --paper a4|a5|letter  the paper (a4 by default, always landscape).\n"
    "  --quiet            no progress bar.\n"
    "  --progress-lines   progress as lines on standard output (for the album viewer).\n"
    "  --help             this text.\n";

int usageError(const std::string& text) {
    return cli::usageError(core::kPdfExporterName, text);
}

} // namespace

int main(int argc, char** argv) {
    // The artwork's pictures and each photo's stream pass through large
    // buffers: memory freed is kept for the next instead of being given back
    // and faulted in again, photo after photo.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    // --paper is this program's own option with a value; the options every
    // export takes are read by the shared parser, the two of the timed
    // exports refused as unknown here.
    pdf::Paper paper = pdf::kA4;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            rest.insert(rest.end(), argv + i, argv + argc);
            break;
        }
        if (arg == "--paper" || arg.starts_with("--paper=")) {
            const std::string value = arg.size() > 7 ? std::string(arg.substr(8))
                                      : i + 1 < argc ? std::string(argv[++i])
                                                     : std::string();
            const std::optional<pdf::Paper> named = pdf::paperNamed(value);
            if (!named)
                return usageError("--paper には a4、a5、letter のどれかを指定してください: " +
                                  value);
            paper = *named;
        } else if (arg.starts_with("--page-seconds") || arg.starts_with("--soundfont")) {
            return usageError("知らないオプションです: " + std::string(arg));
        } else {
            rest.push_back(argv[i]);
        }
    }
    cli::Options options;
    if (const auto status = cli::parseOptions(int(rest.size()), rest.data(), core::kPdfExporterName,
                                              kHelp, "PDF ファイル", {}, options))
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
