#include "pdf/Export.h"

#include "core/AlbumLayout.h"
#include "core/ExportProgram.h"
#include "exportfloor/FontFile.h"
#include "exportfloor/PagePlan.h"
#include "pdf/Book.h"
#include "pdf/Language.h"
#include "pdf/Picture.h"
#include "viewer/PageView.h"

#include <set>

namespace fs = std::filesystem;

namespace pdf {
namespace {

// The last share of the progress: the document written out with its photos.
constexpr double kPagesShare = 0.9;

bool looksMine(std::string_view head) {
    return head.empty() || head.starts_with("%PDF-");
}

class Exporter {
  public:
    explicit Exporter(const ExportRequest& request) : request_(request) {}
    ExportResult run();

  private:
    bool cancelled() const { return request_.cancelled(); }
    // What the page's frame holds; picture is filled when it shows one.
    FramedPicture frame(const std::string& albumDir, const exportfloor::PagePlan& plan,
                        PrintPicture& picture, viewer::PageView& view);

    const ExportRequest& request_;
    std::set<std::string> refused_; // names already warned of
};

FramedPicture Exporter::frame(const std::string& albumDir, const exportfloor::PagePlan& plan,
                              PrintPicture& picture, viewer::PageView& view) {
    FramedPicture framed;
    const std::string& name = plan.pictureName;
    if (name.empty()) return framed;
    // The floor's plan has admitted the file; a name it refused because it
    // leads out of the album is told once.
    if (plan.pictureFile.empty() && !core::exportedMediaFile(albumDir, name) &&
        core::mediaFile(albumDir, name) && refused_.insert(name).second)
        request_.warnOf("画像ファイル「" + name +
                        "」はアルバムのフォルダの外にあるため書き出しません。");
    if (!plan.pictureFile.empty()) picture = readPrintPicture(plan.pictureFile);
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
    auto cancel = [&] {
        exportfloor::markCancelled(result);
        return result;
    };
    std::optional<exportfloor::OpenedExport> opened =
        exportfloor::openExport(request_, core::kPdfExporterName, looksMine, result);
    if (!opened) return result;
    const core::AlbumFolderRead& album = opened->album;
    core::OutputFile& output = opened->output;
    const int pageCount = album.read.pageCount;
    const exportfloor::ProgressTeller progress(request_);
    // Paper neither sounds nor turns by itself: the plan's pictures only, no
    // tune or sound looked into or warned of.
    const std::vector<exportfloor::PagePlan> plans = exportfloor::planPages(
        album.read.pages, pageCount, album.dir, request_.pageSeconds, nullptr,
        [](const std::string&, std::string*) { return 0.0; },
        [](const std::string&) { return std::string(); });
    std::error_code ec;
    std::string error;

    // The page as the viewer lays it out, and the faces it draws with.
    viewer::PageView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    const PageLook look = lookOf(view);
    const fs::path textFont = exportfloor::viewerFontFile(view.Text1->font());
    const fs::path windowFont = exportfloor::viewerFontFile(view.pictureNotice()->font());
    for (const auto& [file, font] : {std::pair{textFont, view.Text1->font()},
                                     std::pair{windowFont, view.pictureNotice()->font()}})
        if (file.empty())
            return fail("フォントが見つかりません: " + QFontInfo(font).family().toStdString());

    // cairo writes a draft beside the output; the language and the photos'
    // stored files go in on the copy into the output's own temporary file.
    std::optional<core::OutputFile> draft =
        core::OutputFile::create(request_.output, core::kPdfExporterName, looksMine, &error);
    if (!draft) return fail(error);
    Book book(draft->temporary(), request_.paper, look, textFont, windowFont);
    if (!book.error().empty()) return fail(book.error());
    book.addCover();
    for (const exportfloor::PagePlan& plan : plans) {
        if (cancelled()) break;
        const int p = plan.page;
        const core::PageRecord& row = album.read.pages[p];
        PrintPicture picture;
        const FramedPicture framed = frame(album.dir, plan, picture, view);
        // The text as the viewer's text box holds it.
        view.showText(row.text);
        const std::string text = view.Text1->toPlainText().toStdString();
        result.sheets += book.addPage(p, framed, text);
        progress.tell(p, pageCount, kPagesShare * p / pageCount);
    }
    if (cancelled()) return cancel();
    if (!book.finish()) return fail(book.error());
    if (!finishDocument(draft->temporary(), output.temporary(), "ja", book.photos(), &error))
        return fail("PDF を書き込めません: " + request_.output.string() + "（" + error + "）");
    if (cancelled()) return cancel();
    result.bytes = fs::file_size(output.temporary(), ec);
    if (!output.commit(&error))
        return fail("PDF を書き込めません: " + request_.output.string() + "（" + error + "）");
    progress.tell(pageCount, pageCount, 1);
    result.ok = true;
    result.pages = pageCount;
    result.sheets += 1;
    return result;
}

} // namespace

ExportResult exportAlbum(const ExportRequest& request) {
    return Exporter(request).run();
}

} // namespace pdf
