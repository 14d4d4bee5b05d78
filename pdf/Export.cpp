#include "pdf/Export.h"

#include "core/ExportProgram.h"
#include "exportfloor/CommandLine.h"
#include "exportfloor/FontFile.h"
#include "exportfloor/PagePlan.h"
#include "exportfloor/PageRenderer.h"
#include "exportfloor/StoredOnce.h"
#include "pdf/Book.h"
#include "pdf/PhotoSwap.h"
#include "pdf/Picture.h"

#include <QFontInfo>
#include <map>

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
    // Each page's photo as a number, the same for the same file or the same
    // bytes; -1 for none. Empty after the cancel.
    std::vector<int> photosOf(const std::vector<exportfloor::PagePicture>& plans) const;
    // What the page's frame holds: its photo read once for all the pages that
    // show it, and kept until the last of them.
    FramedPicture frame(const exportfloor::PagePicture& plan, int photo, bool shownAgain,
                        exportfloor::PageRenderer& renderer);

    const ExportRequest& request_;
    std::map<int, PrintPicture> pictures_; // by photo
};

std::vector<int> Exporter::photosOf(const std::vector<exportfloor::PagePicture>& plans) const {
    std::vector<int> photos(plans.size(), -1);
    exportfloor::StoredOnce once(media::MediaKind::picture, request_.cancel);
    int count = 0;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (cancelled()) return {};
        const std::string& file = plans[i].file;
        if (file.empty()) continue;
        const std::string known = once.find(file);
        if (!known.empty()) {
            photos[i] = std::stoi(known);
        } else {
            photos[i] = count++;
            once.remember(std::to_string(photos[i]));
        }
    }
    return photos;
}

FramedPicture Exporter::frame(const exportfloor::PagePicture& plan, int photo, bool shownAgain,
                              exportfloor::PageRenderer& renderer) {
    FramedPicture framed;
    const std::string& name = plan.name;
    if (name.empty()) return framed;
    if (!plan.warning.empty()) request_.warnOf(plan.warning);
    PrintPicture* picture = nullptr;
    if (photo >= 0) {
        const auto [known, first] = pictures_.try_emplace(photo);
        if (first) known->second = readPrintPicture(plan.file);
        picture = &known->second;
    }
    if (picture && picture->ok()) {
        framed.picture = picture;
        framed.photo = photo;
        framed.shownAgain = shownAgain;
    } else {
        // The viewer's own notice, in its words.
        framed.notice = renderer.noticeOf(name);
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
    files::OutputFile& output = opened->output;
    const int pageCount = album.read.pageCount;
    const exportfloor::ProgressTeller progress(request_);
    // The page as the viewer lays it out, and the faces it draws with.
    exportfloor::PageRenderer renderer(album);
    const PageLook& look = renderer.look();
    // Paper neither sounds nor turns by itself: the plan's pictures only.
    const std::vector<exportfloor::PagePicture> plans(renderer.pictures().begin(),
                                                      renderer.pictures().begin() + pageCount);
    std::error_code ec;
    std::string error;
    const fs::path textFont = exportfloor::viewerFontFile(look.text.font);
    const fs::path windowFont = exportfloor::viewerFontFile(look.noticeFont);
    for (const auto& [file, font] :
         {std::pair{textFont, look.text.font}, std::pair{windowFont, look.noticeFont}})
        if (file.empty())
            return fail("フォントが見つかりません: " + QFontInfo(font).family().toStdString());

    // cairo writes a draft beside the output; the language and the photos'
    // stored files go in on the copy into the output's own temporary file.
    std::optional<files::OutputFile> draft =
        files::OutputFile::create(request_.output, core::kPdfExporterName, looksMine, &error);
    if (!draft) return fail(error);
    Book book(draft->temporary(), request_.paper, look, textFont, windowFont);
    if (!book.error().empty()) return fail(book.error());
    const std::vector<int> photos = photosOf(plans);
    if (cancelled()) return cancel();
    std::vector<std::size_t> lastShown(plans.size());
    for (std::size_t i = 0; i < plans.size(); ++i)
        if (photos[i] >= 0) lastShown[std::size_t(photos[i])] = i;
    book.addCover();
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (cancelled()) return cancel();
        const int p = plans[i].page;
        const int photo = photos[i];
        const core::PageRecord& row = album.read.pages[p];
        const FramedPicture framed =
            frame(plans[i], photo, photo >= 0 && lastShown[std::size_t(photo)] > i, renderer);
        // The text as the viewer's text box holds it.
        const std::string text = renderer.heldText(row.text);
        result.sheets += book.addPage(p, framed, text);
        if (photo >= 0 && !framed.shownAgain) pictures_.erase(photo);
        progress.tell(p, pageCount, kPagesShare * p / pageCount);
    }
    if (cancelled()) return cancel();
    if (!book.finish()) return fail(book.error());
    // The last share: the photos copied in, then the disk waited for; told
    // when it has grown by a step of the bar.
    int told = -1;
    WriteWatch watch;
    watch.cancel = request_.cancel;
    watch.progress = [&](double done) {
        const double whole = kPagesShare + (1 - kPagesShare) * done;
        const int step = int(whole * core::kProgressSteps);
        if (step == told) return;
        told = step;
        progress.tell(pageCount, pageCount, whole);
    };
    if (!finishDocument(draft->temporary(), output.temporary(), "ja", book.photos(), watch,
                        &error)) {
        if (cancelled()) return cancel();
        return fail(kCannotWrite + (": " + request_.output.string()) + "（" + error + "）");
    }
    if (cancelled()) return cancel();
    result.bytes = fs::file_size(output.temporary(), ec);
    if (!output.commit(&error))
        return fail(kCannotWrite + (": " + request_.output.string()) + "（" + error + "）");
    progress.tell(pageCount, pageCount, 1);
    result.ok = true;
    result.pages = pageCount;
    result.sheets += 1;
    return result;
}

} // namespace

ExportResult exportAlbum(const ExportRequest& request) {
    // What the libraries throw (memory, a file system's error) fails the
    // export like any failure to write; its temporary files go as it unwinds.
    return exportfloor::runCaught([&] { return Exporter(request).run(); }, kCannotWrite,
                                  request.output);
}

} // namespace pdf
