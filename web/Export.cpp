/*
 * Runs one web export. It opens the output, renders each planned page's picture and text box, and
 * then renders and encodes each distinct tune and sound as M4A. It then builds the whole HTML
 * document in memory. Pictures and audio are stored once each, through StoredOnce tables keyed by
 * file, so later pages reuse the first page's id. Every character of page text, notices, the
 * page's own words and printable ASCII is gathered for the font subsets. The document goes to a
 * temporary file in steps and is committed only when nothing was cancelled or failed.
 */
#include "web/Exporter.h"

#include "exportfloor/PageRenderer.h"
#include "media/Loudness.h"
#include "web/AudioFile.h"
#include "web/BoxLines.h"
#include "web/Html.h"
#include "web/Pictures.h"

#include <fstream>

namespace fs = std::filesystem;

namespace web {
namespace {

// Longest tune or sound rendered: a tune that never ends is cut here.
constexpr double kMaxAudioSeconds = 20 * 60;
// The page is written in steps of this many bytes, the cancel looked at between.
constexpr std::size_t kWriteStep = 1 << 20;

} // namespace

// The tune or sound table is asked first. A "-" there marks a file already tried that could not be
// played, so it gives an empty id and is not rendered again. Otherwise the file is rendered up to
// kMaxAudioSeconds and encoded, then named by kind and by position in audio_: a tune stored third
// becomes "t2". A failed encode warns unless cancelled. Either way the id is remembered, so each
// file is rendered at most once.
std::string Exporter::audioId(const std::string& file, bool tune, const std::string& name) {
    if (file.empty()) return {};
    exportfloor::StoredOnce& ids = tune ? tunes_ : sounds_;
    if (std::string id = ids.find(file); !id.empty()) return id == "-" ? std::string() : id;
    if (cancelled()) return {};
    std::string id = "-"; // cannot be played: not rendered again
    const std::optional<exportfloor::Rendered> rendered =
        tune ? renderTuneAlone(*offline_, name, file, kMaxAudioSeconds, request_.cancel)
             : renderSoundAlone(*offline_, name, file, kMaxAudioSeconds, request_.cancel);
    if (rendered) {
        std::string why;
        const std::optional<std::string> m4a =
            encodeM4a(rendered->left, rendered->right, exportfloor::kAudioRate,
                      tune ? kTuneBitRate : kSoundBitRate, &why, request_.cancel);
        if (m4a) {
            id = (tune ? "t" : "s") + std::to_string(audio_.size());
            audio_.emplace_back(id, dataUrl("audio/mp4", *m4a));
        } else if (!cancelled()) {
            warn("「" + name + "」の音を書き出せません: " + why);
        }
    }
    ids.remember(id);
    return id == "-" ? std::string() : id;
}

ExportResult Exporter::run() {
    ExportResult result;
    // Refused before any work: an output nowhere to go.
    const auto looksMine = [](std::string_view head) {
        return head.empty() || head.starts_with("<!DOCTYPE html>");
    };
    std::optional<exportfloor::OpenedExport> opened =
        exportfloor::openExport(request_, core::kWebExporterName, looksMine, result);
    if (!opened) return result;
    const core::AlbumFolderRead& album = opened->album;
    const int pageCount = album.read.pageCount;
    const exportfloor::ProgressTeller progress(request_);
    offline_ = std::make_unique<exportfloor::OfflineAudio>(
        exportfloor::soundFontOf(request_), media::kMusicGain,
        [this](const std::string& t) { warn(t); });
    const std::vector<exportfloor::PageSound> plans =
        exportfloor::planSounds(album.read.pages, pageCount, album.dir, request_.pageSeconds,
                                [this](const std::string& t) { warn(t); });
    exportfloor::PageRenderer renderer(album, [this](const std::string& t) { warn(t); });
    const exportfloor::PageLook& look = renderer.look();

    // Seeds the font characters with the page's own words and printable ASCII 0x20 to 0x7E, so
    // fixed captions and digits have glyphs in the embedded faces.
    for (char32_t c : QString::fromUtf8(kPageWords).toUcs4())
        characters_.insert(c);
    for (char32_t c = 0x20; c < 0x7f; ++c)
        characters_.insert(c);

    std::vector<PageOut> pages(plans.size());
    exportfloor::StoredOnce pictureIds(media::MediaKind::picture, request_.cancel);
    const double pictureShare = 0.6; // of the progress bar
    for (std::size_t i = 0; i < plans.size() && !cancelled(); ++i) {
        const int p = plans[i].page;
        PageOut& page = pages[i];
        const QImage drawn = renderer.render(p, kPictureRatio);
        if (i + 1 < plans.size()) renderer.prefetch(plans[i + 1].page, kPictureRatio);
        page.notice = renderer.pictureNotice().toStdString();
        if (const std::optional<fs::path>& imageFile = renderer.pictureFile()) {
            page.fit = renderer.pictureFit();
            // The same picture is fitted the same way on every page.
            page.pictureId = pictureIds.find(imageFile->string());
            if (page.pictureId.empty() && !cancelled()) {
                // A picture first met at page index i is stored as "i" plus i, such as "i3". Later
                // pages with the same file get that id from pictureIds, and pictureHere stays
                // false for them, so they carry no picture data.
                page.pictureId = "i" + std::to_string(i);
                pictureIds.remember(page.pictureId);
                const QRect frame = look.frame.place;
                const QRect inWindow = page.fit.translated(frame.topLeft());
                // Crops the picture from the rendered page. Its fit is moved from frame to window
                // coordinates and scaled to device pixels. With a fit at (10,20), a frame at
                // (100,50) and kPictureRatio 2, the crop starts at (220,140).
                const QRect device(inWindow.topLeft() * kPictureRatio,
                                   inWindow.size() * kPictureRatio);
                page.pictureHere = true;
                page.pictureData = dataUrl("image/jpeg", encodeJpeg(drawn.copy(device)));
            }
        }
        // Joins the lines as the box wraps them, so the page breaks its text where the window
        // would.
        page.text = textLines(renderer.textBox()).join(QLatin1Char('\n')).toStdString();
        for (const std::string* s : {&page.text, &page.notice})
            for (char32_t c : QString::fromStdString(*s).toUcs4())
                characters_.insert(c);
        progress.tell(int(i) + 1, pageCount, pictureShare * double(i + 1) / double(plans.size()));
    }
    for (std::size_t i = 0; i < plans.size() && !cancelled(); ++i) {
        const exportfloor::PageSound& plan = plans[i];
        pages[i].tuneId = audioId(plan.tuneFile, true, plan.tuneName);
        pages[i].heardId = audioId(plan.heardFile, true, plan.heardName);
        pages[i].soundId = audioId(plan.soundFile, false, plan.soundName);
        pages[i].stopOnArrival = plan.tune.stop;
        pages[i].startOnArrival = plan.tune.start;
        pages[i].stopOnWrap = plan.wrap.stop;
        pages[i].startOnWrap = plan.wrap.start;
        pages[i].seconds = plan.seconds;
        // Audio fills the last 40% of the bar. With 10 pages, the fifth page's audio reports 0.6 +
        // 0.4 × 5/10 = 0.8.
        progress.tell(int(plans.size()), pageCount,
                      pictureShare + (1 - pictureShare) * double(i + 1) / double(plans.size()));
    }
    // Either loop may stop early on a cancel, leaving pages partly filled, so nothing past here
    // runs then.
    if (cancelled()) {
        exportfloor::markCancelled(result);
        return result;
    }

    std::string error;
    const std::string html =
        pageDocument({look, pages, audio_, characters_, request_.autoplay}, &error);
    if (html.empty()) {
        result.error = error;
        return result;
    }
    {
        std::ofstream out(opened->output.temporary(), std::ios::binary | std::ios::trunc);
        // Writing in kWriteStep chunks lets a cancel be noticed between them. A stream failure
        // also ends the loop and is reported after close.
        for (std::size_t at = 0; at < html.size() && out && !cancelled(); at += kWriteStep)
            out.write(html.data() + at, std::streamsize(std::min(kWriteStep, html.size() - at)));
        out.close();
        if (!out) {
            result.error = "ウェブページを書き込めません: " + request_.output.string();
            return result;
        }
    }
    // A cancel during writing returns before commit.
    if (cancelled()) {
        exportfloor::markCancelled(result);
        return result;
    }
    if (!opened->output.commit(&error)) {
        result.error =
            "ウェブページを書き込めません: " + request_.output.string() + "（" + error + "）";
        return result;
    }
    result.ok = true;
    result.pages = int(plans.size());
    result.bytes = html.size();
    return result;
}

ExportResult exportAlbum(const ExportRequest& request) {
    return Exporter(request).run();
}

} // namespace web
