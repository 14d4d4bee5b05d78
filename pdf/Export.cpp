#include "pdf/Export.h"

#include "core/AlbumFile.h"
#include "core/AlbumLayout.h"
#include "core/ExportProgram.h"
#include "core/OutputFile.h"
#include "pdf/Book.h"
#include "pdf/Language.h"
#include "pdf/Picture.h"
#include "viewer/PageView.h"

#include <chrono>
#include <set>

namespace fs = std::filesystem;

namespace pdf {
namespace {

const char* const kCancelled = "書き出しを中断しました。";
// The last share of the progress: the language set on the written file.
constexpr double kPagesShare = 0.9;

bool looksMine(std::string_view head) {
    return head.empty() || head.starts_with("%PDF-");
}

class Exporter {
  public:
    explicit Exporter(const ExportRequest& request) : request_(request) {}
    ExportResult run();

  private:
    void warn(const std::string& text) {
        if (request_.warn) request_.warn(text);
    }
    bool cancelled() const { return request_.cancel && request_.cancel->load(); }
    void progress(int pagesDone, double fraction);
    // What the page's frame holds; picture is filled when it shows one.
    FramedPicture frame(const std::string& albumDir, const std::string& name, PrintPicture& picture,
                        viewer::PageView& view);

    const ExportRequest& request_;
    std::set<std::string> refused_; // names already warned of
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    int pageCount_ = 0;
};

void Exporter::progress(int pagesDone, double fraction) {
    if (!request_.progress) return;
    cli::Progress p;
    p.pagesDone = pagesDone;
    p.pageCount = pageCount_;
    p.fraction = std::clamp(fraction, 0.0, 1.0);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    if (p.fraction > 0.01) p.secondsLeft = elapsed * (1 - p.fraction) / p.fraction;
    request_.progress(p);
}

FramedPicture Exporter::frame(const std::string& albumDir, const std::string& name,
                              PrintPicture& picture, viewer::PageView& view) {
    FramedPicture framed;
    if (name.empty()) return framed;
    const std::optional<fs::path> file = core::exportedMediaFile(albumDir, name);
    if (!file && core::mediaFile(albumDir, name) && refused_.insert(name).second)
        warn("画像ファイル「" + name + "」はアルバムのフォルダの外にあるため書き出しません。");
    if (file) picture = readPrintPicture(*file);
    if (picture.ok()) {
        framed.picture = &picture;
    } else {
        // The viewer's own notice, in its words.
        view.showPictureNotice(name);
        framed.notice = view.pictureNotice()->text().toStdString();
    }
    return framed;
}

ExportResult Exporter::run() {
    ExportResult result;
    auto fail = [&](std::string error) {
        result.error = std::move(error);
        return result;
    };
    // What every export does first: the album folder, the output refused
    // before any work, the album's complete pages after the reader's message.
    std::error_code ec;
    if (!fs::is_directory(request_.album, ec))
        return fail("アルバムのフォルダがありません: " + request_.album.string());
    std::string error;
    std::optional<core::OutputFile> output =
        core::OutputFile::create(request_.output, core::kPdfExporterName, looksMine, &error);
    if (!output) return fail(error);
    const core::AlbumFolderRead album = core::readAlbumFolder(request_.album);
    if (album.read.pageCount < 1)
        return fail(album.problem.empty() ? "アルバムにページがありません。" : album.problem);
    if (!album.problem.empty()) warn(album.problem);
    pageCount_ = album.read.pageCount;

    // The page as the viewer lays it out, and the faces it draws with.
    viewer::PageView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    const PageLook look = lookOf(view);
    const fs::path textFont = viewerFontFile(view.Text1->font());
    const fs::path windowFont = viewerFontFile(view.pictureNotice()->font());
    for (const auto& [file, font] : {std::pair{textFont, view.Text1->font()},
                                     std::pair{windowFont, view.pictureNotice()->font()}})
        if (file.empty())
            return fail("フォントが見つかりません: " + QFontInfo(font).family().toStdString());

    // cairo writes a draft beside the output; the language goes in on the copy
    // into the output's own temporary file.
    std::optional<core::OutputFile> draft =
        core::OutputFile::create(request_.output, core::kPdfExporterName, looksMine, &error);
    if (!draft) return fail(error);
    Book book(draft->temporary(), request_.paper, look, textFont, windowFont);
    if (!book.error().empty()) return fail(book.error());
    book.addCover();
    for (int p = 1; p <= pageCount_ && !cancelled(); ++p) {
        const core::PageRecord& row = album.read.pages[p];
        PrintPicture picture;
        const FramedPicture framed = frame(album.dir, row.image, picture, view);
        // The text as the viewer's text box holds it.
        view.showText(row.text);
        const std::string text = view.Text1->toPlainText().toStdString();
        result.sheets += book.addPage(p, framed, text);
        progress(p, kPagesShare * p / pageCount_);
    }
    if (cancelled()) {
        result.cancelled = true;
        return fail(kCancelled);
    }
    if (!book.finish()) return fail(book.error());
    if (!setLanguage(draft->temporary(), output->temporary(), "ja", &error))
        return fail("PDF を書き込めません: " + request_.output.string() + "（" + error + "）");
    if (cancelled()) {
        result.cancelled = true;
        return fail(kCancelled);
    }
    result.bytes = fs::file_size(output->temporary(), ec);
    if (!output->commit(&error))
        return fail("PDF を書き込めません: " + request_.output.string() + "（" + error + "）");
    progress(pageCount_, 1);
    result.ok = true;
    result.pages = pageCount_;
    result.sheets += 1;
    return result;
}

} // namespace

ExportResult exportAlbum(const ExportRequest& request) {
    return Exporter(request).run();
}

} // namespace pdf
