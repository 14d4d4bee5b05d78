#include "web/Export.h"

#include "audio/SoundReader.h"
#include "audio/TuneSynth.h"
#include "core/ExportProgram.h"
#include "files/OutputFile.h"
#include "media/MediaFiles.h"
#include "media/SdlMedia.h"
#include "video/Mp4Writer.h"
#include "video/PageRenderer.h"
#include "viewer/PageView.h"
#include "web/AudioFile.h"
#include "web/FontSubset.h"
#include "web/Html.h"
#include "web/PageModel.h"
#include "web/Pictures.h"
#include "widgets/Fonts.h"

#include <QFile>
#include <QFontInfo>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace web {
namespace {

// Longest tune or sound rendered: a tune that never ends is cut here.
constexpr double kMaxAudioSeconds = 20 * 60;
constexpr int kAudioChunk = 4800; // samples, 0.1 s

// Words of the page itself, besides the album's: their letters go into the fonts.
const char* const kPageWords = "ダブルクリックして下さい。アルバムビューア自動再生音楽停止次WAV"
                               "画像ファイル「」を表示できません。…0123456789";

std::string resource(const char* path) {
    QFile file(QString::fromLatin1(path));
    file.open(QIODevice::ReadOnly);
    return file.readAll().toStdString();
}

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

std::string px(double v) {
    return number(v) + "px";
}

bool sameBytes(const fs::path& a, const fs::path& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<char> bx(1 << 16), by(1 << 16);
    while (x && y) {
        x.read(bx.data(), std::streamsize(bx.size()));
        y.read(by.data(), std::streamsize(by.size()));
        if (x.gcount() != y.gcount() ||
            !std::equal(bx.begin(), bx.begin() + x.gcount(), by.begin()))
            return false;
    }
    return !x && !y;
}

// Each media file stored once however many names it has (the editor copies a
// shared file under each page's name): files are compared only with earlier
// ones of the same size.
class ContentIds {
  public:
    // The id given to an earlier file of the same bytes; empty when none.
    std::string find(const fs::path& file) {
        std::error_code ec;
        size_ = fs::file_size(file, ec);
        if (ec) size_ = std::uintmax_t(-1);
        for (const auto& [earlier, id] : bySize_[size_])
            if (sameBytes(earlier, file)) return id;
        return {};
    }
    // Gives the file last looked for its id.
    void remember(const fs::path& file, const std::string& id) {
        bySize_[size_].emplace_back(file, id);
    }

  private:
    std::map<std::uintmax_t, std::vector<std::pair<fs::path, std::string>>> bySize_;
    std::uintmax_t size_ = 0;
};

struct PageOut {
    std::string pictureId; // of the img holding the picture; empty when none
    bool pictureHere = false;
    std::string pictureData;
    QRect fit; // in the frame, window pixels
    std::string notice;
    std::string text; // the lines as the text box breaks them, joined by newlines
    std::string tuneId, heardId, soundId;
};

// The lines the text box shows, as it broke them.
QStringList textLines(const QPlainTextEdit& box) {
    QStringList lines;
    const QTextDocument* doc = box.document();
    const qreal width = box.viewport()->width() - 2 * doc->documentMargin();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        QTextLayout own(text, box.font());
        QTextLayout* layout = block.layout();
        if (!layout || layout->lineCount() == 0) {
            // Not laid out yet (below the visible part): as the box would.
            own.setTextOption(doc->defaultTextOption());
            own.beginLayout();
            for (QTextLine line = own.createLine(); line.isValid(); line = own.createLine())
                line.setLineWidth(width);
            own.endLayout();
            layout = &own;
        }
        if (layout->lineCount() == 0) lines << QString();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines << text.mid(line.textStart(), line.textLength());
        }
    }
    return lines;
}

class Exporter {
  public:
    Exporter(const ExportRequest& request) : request_(request) {}
    ExportResult run();

  private:
    void warn(const std::string& text) {
        if (request_.warn) request_.warn(text);
    }
    void warnOnce(const std::string& key, const std::string& text) {
        if (std::find(warned_.begin(), warned_.end(), key) != warned_.end()) return;
        warned_.push_back(key);
        warn(text);
    }
    bool cancelled() const { return request_.cancel && request_.cancel->load(); }
    void progress(int pagesDone, double fraction);
    std::string audioId(const std::string& file, bool tune, const std::string& name);
    std::optional<std::string> renderAudio(const std::string& file, bool tune,
                                           const std::string& name);
    std::string layoutCss(const viewer::PageView& w) const;
    std::string fontFaces(const viewer::PageView& w, std::string* error) const;
    std::string document(const viewer::PageView& w, const std::vector<PageSound>& plans,
                         const std::vector<PageOut>& pages, std::string* error) const;

    const ExportRequest& request_;
    std::optional<fs::path> soundFont_;
    std::unique_ptr<audio::TuneSynth> synth_; // keeps the SoundFont loaded across tunes
    std::vector<std::string> warned_;
    std::set<char32_t> characters_;
    ContentIds tunes_, sounds_;
    std::vector<std::pair<std::string, std::string>> audio_; // id, data address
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

std::optional<std::string> Exporter::renderAudio(const std::string& file, bool tune,
                                                 const std::string& name) {
    std::vector<float> left, right;
    std::vector<float> l(kAudioChunk), r(kAudioChunk);
    const std::size_t most = std::size_t(kMaxAudioSeconds * video::kAudioRate);
    std::string why;
    auto append = [&] {
        left.insert(left.end(), l.begin(), l.end());
        right.insert(right.end(), r.begin(), r.end());
    };
    if (tune) {
        if (!soundFont_) {
            warnOnce("\n", "General MIDI の SoundFont が見つかりません。曲は無音にします。");
            return std::nullopt;
        }
        if (!synth_)
            synth_ = std::make_unique<audio::TuneSynth>(*soundFont_, media::kMusicGain,
                                                        video::kAudioRate);
        if (!synth_->fontLoaded()) {
            warnOnce("\n", "SoundFont を読み込めません。曲は無音にします。");
            return std::nullopt;
        }
        if (!synth_->start(file, &why)) {
            warn("曲ファイル「" + name + "」を再生できません（" + why + "）。無音にします。");
            return std::nullopt;
        }
        while (synth_->playing() && left.size() < most && !cancelled()) {
            synth_->render(l.data(), r.data(), kAudioChunk);
            append();
        }
        synth_->stop();
    } else {
        audio::SoundReader sound(video::kAudioRate);
        if (!sound.open(file, &why)) {
            warn("音声ファイル「" + name + "」を再生できません（" + why + "）。無音にします。");
            return std::nullopt;
        }
        while (sound.active() && left.size() < most && !cancelled()) {
            std::fill(l.begin(), l.end(), 0.f);
            std::fill(r.begin(), r.end(), 0.f);
            sound.mixInto(l.data(), r.data(), kAudioChunk);
            append();
        }
    }
    // The last chunk runs past the end in silence.
    while (!left.empty() && left.back() == 0 && right.back() == 0) {
        left.pop_back();
        right.pop_back();
    }
    if (left.empty()) return std::nullopt;
    std::optional<std::string> m4a =
        encodeM4a(left, right, video::kAudioRate, tune ? kTuneBitRate : kSoundBitRate, &why);
    if (!m4a) warn("「" + name + "」の音を書き出せません: " + why);
    return m4a;
}

std::string Exporter::audioId(const std::string& file, bool tune, const std::string& name) {
    if (file.empty()) return {};
    ContentIds& ids = tune ? tunes_ : sounds_;
    if (std::string id = ids.find(file); !id.empty()) return id;
    std::string id = "-"; // cannot be played: not rendered again
    if (const std::optional<std::string> m4a = renderAudio(file, tune, name)) {
        id = (tune ? "t" : "s") + std::to_string(audio_.size());
        audio_.emplace_back(id, dataUrl("audio/mp4", *m4a));
    }
    ids.remember(file, id);
    return id == "-" ? std::string() : id;
}

std::string Exporter::layoutCss(const viewer::PageView& w) const {
    std::string css;
    auto place = [&](const QWidget* c) {
        const QRect g = c->geometry();
        css += "#" + c->objectName().toStdString() + "{left:" + px(g.x()) + ";top:" + px(g.y()) +
               ";width:" + px(g.width()) + ";height:" + px(g.height()) +
               ";font-size:" + px(c->font().pointSizeF() * 96 / 72) + "}\n";
    };
    for (const QWidget* c :
         std::initializer_list<const QWidget*>{w.Command1, w.Command2, w.Command3, w.Command4,
                                               w.Text1, w.Label2, w.Label3, w.Label4, w.Frame1})
        place(c);
    const QRect viewport = w.Text1->viewport()->geometry();
    const qreal margin = w.Text1->document()->documentMargin();
    QTextLayout probe(QStringLiteral("あ"), w.Text1->font());
    probe.beginLayout();
    QTextLine line = probe.createLine();
    line.setLineWidth(viewport.width());
    const qreal lineHeight = line.height();
    probe.endLayout();
    css += "#Text1{padding:" + px(viewport.y() + margin) + " 0 0 " + px(viewport.x() + margin) +
           ";line-height:" + px(lineHeight) + "}\n";
    css += "#client{width:" + px(w.width()) + ";height:" + px(w.height()) + "}\n";
    const QRect notice = w.pictureNotice()->geometry();
    css += "#notice{left:" + px(notice.x()) + ";top:" + px(notice.y()) +
           ";width:" + px(notice.width()) + ";height:" + px(notice.height()) +
           ";font-size:" + px(w.pictureNotice()->font().pointSizeF() * 96 / 72) + "}\n";
    return css;
}

std::string Exporter::fontFaces(const viewer::PageView& w, std::string* error) const {
    std::string css;
    const std::pair<const char*, QFont> faces[] = {{"AlbumMincho", w.Text1->font()},
                                                   {"AlbumGothic", w.Label4->font()}};
    for (const auto& [name, font] : faces) {
        const fs::path file = fontFile(font);
        if (file.empty()) {
            *error = "フォントが見つかりません: " + QFontInfo(font).family().toStdString();
            return {};
        }
        const std::optional<std::string> subset = subsetFont(file, characters_, error);
        if (!subset) return {};
        css += "@font-face{font-family:\"" + std::string(name) + "\";src:url(" +
               dataUrl("font/ttf", *subset) + ") format(\"truetype\")}\n";
    }
    return css;
}

std::string artwork(const char* file) {
    return dataUrl("image/svg+xml", resource(file));
}

std::string Exporter::document(const viewer::PageView& w, const std::vector<PageSound>& plans,
                               const std::vector<PageOut>& pages, std::string* error) const {
    const std::string script = resource(":/web/page.js");
    const std::string faces = fontFaces(w, error);
    if (faces.empty()) return {};
    std::string html;
    html += "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n";
    html += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src "
            "data: blob:; media-src data: blob:; font-src data:; style-src 'unsafe-inline'; "
            "script-src '" +
            scriptHash(script) + "'\">\n";
    html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    html += "<title>アルバム</title>\n<style>\n" + faces + resource(":/web/page.css") +
            layoutCss(w) + "</style>\n</head>\n";
    html += std::string("<body data-pages=\"") + std::to_string(pages.size()) + "\"" +
            (request_.autoplay ? " data-autoplay=\"1\"" : "") + ">\n";
    html += "<div id=\"stage\">\n"
            "<div id=\"cover\" class=\"window\" tabindex=\"0\">"
            "<div class=\"title\">ダブルクリックして下さい。</div>"
            "<div class=\"client\" id=\"coverClient\"><img id=\"coverArt\" alt=\"\" src=\"" +
            artwork(":/web/cover.svg") +
            "\"></div></div>\n"
            "<div id=\"album\" class=\"window\" hidden>"
            "<div class=\"title\"><span>アルバムビューア</span>"
            "<label id=\"autoLabel\"><input type=\"checkbox\" id=\"auto\">自動再生</label></div>"
            "<div class=\"client\" id=\"client\"><img id=\"book\" alt=\"\" src=\"" +
            artwork(":/web/book.svg") +
            "\">"
            "<div id=\"Frame1\"><canvas id=\"Image1\" width=\"0\" height=\"0\"></canvas>"
            "<div id=\"notice\" hidden></div></div>"
            "<span id=\"Label2\">音楽</span><span id=\"Label3\">WAV</span>"
            "<button id=\"Command1\" type=\"button\">再生</button>"
            "<button id=\"Command2\" type=\"button\">停止</button>"
            "<button id=\"Command3\" type=\"button\">再生</button>"
            "<button id=\"Command4\" type=\"button\">停止</button>"
            "<div id=\"Text1\" tabindex=\"0\"></div>"
            "<span id=\"Label4\">次</span></div></div>\n</div>\n";
    html += "<script>" + script + "</script>\n";
    html += "<main id=\"doc\">\n";
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const PageOut& page = pages[i];
        const PageSound& plan = plans[i];
        html += "<section class=\"page\" id=\"p" + std::to_string(i + 1) + "\"";
        auto attribute = [&](const char* name, const std::string& value) {
            if (!value.empty()) html += std::string(" ") + name + "=\"" + value + "\"";
        };
        attribute("data-stop", plan.onArrival.stop ? "1" : "");
        attribute("data-start", plan.onArrival.start ? "1" : "");
        attribute("data-tune", page.tuneId);
        attribute("data-heard", page.heardId);
        attribute("data-sound", page.soundId);
        attribute("data-seconds", number(plan.seconds));
        attribute("data-picture", page.pictureId);
        if (!page.pictureId.empty())
            attribute("data-fit", std::to_string(page.fit.x()) + " " +
                                      std::to_string(page.fit.y()) + " " +
                                      std::to_string(page.fit.width()) + " " +
                                      std::to_string(page.fit.height()));
        html += ">\n<h2>" + std::to_string(i + 1) + "</h2>\n";
        if (page.pictureHere)
            html += "<img id=\"" + page.pictureId + "\" loading=\"lazy\" alt=\"\" width=\"" +
                    std::to_string(page.fit.width()) + "\" height=\"" +
                    std::to_string(page.fit.height()) + "\" src=\"" + page.pictureData + "\">\n";
        if (!page.notice.empty())
            html += "<p class=\"notice\">" + escapeHtml(page.notice) + "</p>\n";
        html += "<pre class=\"text\">" + escapeHtml(page.text) + "</pre>\n</section>\n";
    }
    html += "</main>\n<div id=\"media\" hidden>\n";
    for (const auto& [id, data] : audio_)
        html += "<audio id=\"" + id + "\" preload=\"none\" data-src=\"" + data + "\"></audio>\n";
    html += "</div>\n</body>\n</html>\n";
    return html;
}

ExportResult Exporter::run() {
    ExportResult result;
    std::error_code ec;
    if (!fs::is_directory(request_.album, ec)) {
        result.error = "アルバムのフォルダがありません: " + request_.album.string();
        return result;
    }
    std::string error;
    // Refused before any work: an output nowhere to go.
    const auto looksMine = [](std::string_view head) {
        return head.empty() || head.starts_with("<!DOCTYPE html>");
    };
    std::optional<core::OutputFile> output =
        core::OutputFile::create(request_.output, core::kWebExporterName, looksMine, &error);
    if (!output) {
        result.error = error;
        return result;
    }

    // The album, its complete pages after the reader's message.
    const core::AlbumFolderRead album = core::readAlbumFolder(request_.album);
    if (album.read.pageCount < 1) {
        result.error = album.problem.empty() ? "アルバムにページがありません。" : album.problem;
        return result;
    }
    if (!album.problem.empty()) warn(album.problem);
    const std::string& albumDir = album.dir;
    const core::PageTable& table = album.read.pages;
    pageCount_ = album.read.pageCount;
    soundFont_ = request_.soundFont ? request_.soundFont
                                    : media::findSoundFont(media::soundFontCandidates());
    const std::vector<PageSound> plans =
        planPages(table, pageCount_, albumDir, request_.pageSeconds,
                  [this](const std::string& t) { warn(t); });
    video::PageRenderer renderer(album, [this](const std::string& t) { warn(t); });
    const viewer::PageView& w = renderer.view();

    for (char32_t c : QString::fromUtf8(kPageWords).toUcs4())
        characters_.insert(c);
    for (char32_t c = 0x20; c < 0x7f; ++c)
        characters_.insert(c);

    std::vector<PageOut> pages(plans.size());
    ContentIds pictureIds;
    const double pictureShare = 0.6; // of the progress bar
    for (std::size_t i = 0; i < plans.size() && !cancelled(); ++i) {
        const int p = plans[i].page;
        PageOut& page = pages[i];
        const QImage drawn = renderer.render(p, kPictureRatio);
        if (i + 1 < plans.size()) renderer.prefetch(plans[i + 1].page, kPictureRatio);
        page.notice = renderer.pictureNotice().toStdString();
        if (const std::optional<fs::path>& imageFile = renderer.pictureFile()) {
            page.fit = w.Image1->geometry();
            // The same picture is fitted the same way on every page.
            page.pictureId = pictureIds.find(*imageFile);
            if (page.pictureId.empty()) {
                page.pictureId = "i" + std::to_string(i);
                pictureIds.remember(*imageFile, page.pictureId);
                const QRect frame = w.Frame1->geometry();
                const QRect inWindow = page.fit.translated(frame.topLeft());
                const QRect device(inWindow.topLeft() * kPictureRatio,
                                   inWindow.size() * kPictureRatio);
                page.pictureHere = true;
                page.pictureData = dataUrl("image/jpeg", encodeJpeg(drawn.copy(device)));
            }
        }
        page.text = textLines(*w.Text1).join(QLatin1Char('\n')).toStdString();
        for (const std::string* s : {&page.text, &page.notice})
            for (char32_t c : QString::fromStdString(*s).toUcs4())
                characters_.insert(c);
        progress(int(i) + 1, pictureShare * double(i + 1) / double(plans.size()));
    }
    for (std::size_t i = 0; i < plans.size() && !cancelled(); ++i) {
        const PageSound& plan = plans[i];
        pages[i].tuneId = audioId(plan.tuneFile, true, plan.tuneName);
        pages[i].heardId = audioId(plan.heardFile, true, plan.heardName);
        pages[i].soundId = audioId(plan.soundFile, false, plan.soundName);
        progress(int(plans.size()),
                 pictureShare + (1 - pictureShare) * double(i + 1) / double(plans.size()));
    }
    if (cancelled()) {
        result.cancelled = true;
        result.error = "書き出しを中断しました。";
        return result;
    }

    const std::string html = document(w, plans, pages, &error);
    if (html.empty()) {
        result.error = error;
        return result;
    }
    {
        std::ofstream out(output->temporary(), std::ios::binary | std::ios::trunc);
        out.write(html.data(), std::streamsize(html.size()));
        out.close();
        if (!out) {
            result.error = "ウェブページを書き込めません: " + request_.output.string();
            return result;
        }
    }
    if (cancelled()) {
        result.cancelled = true;
        result.error = "書き出しを中断しました。";
        return result;
    }
    if (!output->commit(&error)) {
        result.error =
            "ウェブページを書き込めません: " + request_.output.string() + "（" + error + "）";
        return result;
    }
    result.ok = true;
    result.pages = int(plans.size());
    result.bytes = html.size();
    return result;
}

} // namespace

ExportResult exportAlbum(const ExportRequest& request) {
    return Exporter(request).run();
}

} // namespace web
