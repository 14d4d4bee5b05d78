#include "web/Exporter.h"

#include "viewer/PageView.h"
#include "web/FontSubset.h"
#include "web/Html.h"

#include <QFile>
#include <QFontInfo>
#include <QTextLayout>

namespace fs = std::filesystem;

namespace web {
namespace {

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

} // namespace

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

namespace {

std::string artwork(const char* file) {
    return dataUrl("image/svg+xml", resource(file));
}

} // namespace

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
        attribute("data-stop", plan.tune.stop ? "1" : "");
        attribute("data-start", plan.tune.start ? "1" : "");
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
        // Page 1 reached again from the last page, by the core's rule for the wrap.
        attribute("data-wrap-stop", plan.wrap.stop ? "1" : "");
        attribute("data-wrap-start", plan.wrap.start ? "1" : "");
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

} // namespace web
