/*
 * Builds the single HTML page from a template resource split into named parts, plus a stylesheet
 * and a script. All of them are filled with {{group.name}} terms from the contract table, escaped
 * in double braces and raw in triple braces. Each page gets a section with data attributes, its
 * picture where it first appears, a notice and audio players. layoutCss places the window's
 * controls in pixels and adds a stacked arrangement of two leaves, and fontFaces embeds subset
 * TrueType fonts. The content policy admits only data: media and fonts, inline style, and the
 * script by its hash.
 */
#include "web/PageDocument.h"

#include "core/PageModel.h"
#include "exportfloor/FontFile.h"
#include "web/FontSubset.h"
#include "web/Html.h"
#include "widgets/Fonts.h"

#include <QFile>
#include <QFontInfo>
#include <cstdio>
#include <map>

namespace fs = std::filesystem;

namespace web {

// Words of the page itself, besides the album's: their letters go into the fonts.
const char* const kPageWords = "ダブルクリックして下さい。アルバムビューア自動再生音楽停止次WAV"
                               "画像ファイル「」を表示できません。…0123456789";

namespace {

// Reads a Qt resource whole. A path that fails to open yields an empty string.
std::string resource(const char* path) {
    QFile file(QString::fromLatin1(path));
    file.open(QIODevice::ReadOnly);
    return file.readAll().toStdString();
}

// Gives up to six significant digits with no trailing zeros: 12.5 gives "12.5", and 1234567 gives
// "1.23457e+06".
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

std::string px(double v) {
    return number(v) + "px";
}

// How far around its label 次 takes a tap.
constexpr QMargins kNextReach(6, 0, 6, 13);

// Each control gets left, top, width and height from its window rectangle. Its font size goes from
// points to CSS pixels at 96/72, so a 9 pt font becomes 12px.
std::string layoutCss(const exportfloor::PageLook& w) {
    std::string css;
    auto place = [&](const exportfloor::PageControl& c) {
        const QRect g = c.place;
        css += "#" + c.name + "{left:" + px(g.x()) + ";top:" + px(g.y()) +
               ";width:" + px(g.width()) + ";height:" + px(g.height()) +
               ";font-size:" + px(c.font.pointSizeF() * 96 / 72) + "}\n";
    };
    for (const exportfloor::PageControl* c :
         {&w.playTune, &w.stopTune, &w.playSound, &w.stopSound, &w.text, &w.tuneLabel,
          &w.soundLabel, &w.next, &w.frame})
        place(*c);
    const QRect viewport = w.textViewport;
    const qreal margin = w.textMargin;
    // Padding repeats the viewport offset plus the document margin on top and left, so lines sit
    // where the window draws them. A viewport at (2,3) with margin 4 gives padding 7px 0 0 6px.
    css += "#Text1{padding:" + px(viewport.y() + margin) + " 0 0 " + px(viewport.x() + margin) +
           ";line-height:" + px(w.lineHeight) + "}\n";
    css += "#client{width:" + px(w.window.width()) + ";height:" + px(w.window.height()) + "}\n";
    // 次 is reached a little around its label, so that a finger finds it.
    const QRect next = w.next.place;
    const QRect reach = next.marginsAdded(kNextReach);
    // A pseudo-element inset by the negative margins widens the next label's tap area by 6px left
    // and right and 13px below, without moving the label.
    css += "#" + w.next.name +
           "::before{content:\"\";position:absolute;left:" + px(-kNextReach.left()) +
           ";top:" + px(-kNextReach.top()) + ";right:" + px(-kNextReach.right()) +
           ";bottom:" + px(-kNextReach.bottom()) + "}\n";
    // Upright, the book's two leaves one above the other, each cropped to what
    // it holds: the picture and the rows, then the text and 次.
    constexpr int m = 8;
    // The left leaf is the union of the frame, the labels and the buttons. The right leaf is the
    // text box and the next label. Both are padded by m on every side and share the wider leaf's
    // width.
    const std::initializer_list<const exportfloor::PageControl*> leftHeld = {
        &w.frame,    &w.tuneLabel, &w.soundLabel, &w.playTune,
        &w.stopTune, &w.playSound, &w.stopSound};
    QRect left, right;
    for (const exportfloor::PageControl* c : leftHeld)
        left |= c->place;
    right = w.text.place | next;
    const int leafWidth = std::max(left.width(), right.width()) + 2 * m;
    // The left leaf keeps its right edge m past its controls and grows leftwards. Controls
    // spanning x 100 to 299 with leafWidth 300 give a leaf from x 8 to 307.
    const QRect leftLeaf(left.right() + 1 + m - leafWidth, left.y() - m, leafWidth,
                         left.height() + 2 * m);
    const QRect rightLeaf(right.x() - m, right.y() - m, leafWidth,
                          std::max(right.bottom() + 1 + m, reach.bottom() + 1) - (right.y() - m));
    auto translate = [&](const QPoint& by) {
        return "transform:translate(" + px(by.x()) + "," + px(by.y()) + ")";
    };
    // clip-path inset takes distances from each window edge, so right and bottom are the window
    // size minus the leaf's far edge.
    auto clip = [&](const QRect& leaf) {
        return "clip-path:inset(" + px(leaf.y()) + " " + px(w.window.width() - leaf.right() - 1) +
               " " + px(w.window.height() - leaf.bottom() - 1) + " " + px(leaf.x()) + ")";
    };
    const QPoint leftBy = -leftLeaf.topLeft();
    // Moves the right leaf under the left one: its top-left goes to x 0, y equal to the left
    // leaf's height.
    const QPoint rightBy = QPoint(-rightLeaf.x(), leftLeaf.height() - rightLeaf.y());
    const std::string stacked = ".stacked #";
    css += stacked + "client{width:" + px(leafWidth) +
           ";height:" + px(leftLeaf.height() + rightLeaf.height()) + "}\n";
    for (const exportfloor::PageControl* c : leftHeld)
        css += stacked + c->name + "{" + translate(leftBy) + "}\n";
    for (const exportfloor::PageControl* c : {&w.text, &w.next})
        css += stacked + c->name + "{" + translate(rightBy) + "}\n";
    // book moves with the left leaf's controls and is clipped to that leaf. bookRight does the
    // same for the right leaf.
    css += stacked + "book{" + clip(leftLeaf) + ";" + translate(leftBy) + "}\n";
    css +=
        stacked + "bookRight{display:block;" + clip(rightLeaf) + ";" + translate(rightBy) + "}\n";
    const QRect notice = w.notice;
    css += "#notice{left:" + px(notice.x()) + ";top:" + px(notice.y()) +
           ";width:" + px(notice.width()) + ";height:" + px(notice.height()) +
           ";font-size:" + px(w.noticeFont.pointSizeF() * 96 / 72) + "}\n";
    return css;
}

// Embeds two faces, the text box's and the next label's, under fixed family names. Each is found
// as the viewer's font file, subset to the characters, and embedded as a TrueType data: address. A
// font that is not found or cannot be subset ends the list empty with error set, and the caller
// takes empty as failure.
std::string fontFaces(const exportfloor::PageLook& w, const std::set<char32_t>& characters,
                      std::string* error) {
    std::string css;
    const std::pair<const char*, QFont> faces[] = {{"AlbumMincho", w.text.font},
                                                   {"AlbumGothic", w.next.font}};
    for (const auto& [name, font] : faces) {
        const fs::path file = exportfloor::viewerFontFile(font);
        if (file.empty()) {
            *error = "フォントが見つかりません: " + QFontInfo(font).family().toStdString();
            return {};
        }
        const std::optional<std::string> subset = subsetFont(file, characters, error);
        if (!subset) return {};
        css += "@font-face{font-family:\"" + std::string(name) + "\";src:url(" +
               dataUrl("font/ttf", *subset) + ") format(\"truetype\")}\n";
    }
    return css;
}

std::string artwork(const char* file) {
    return dataUrl("image/svg+xml", resource(file));
}

std::string hexColour(const QColor& c) {
    return c.name(QColor::HexRgb).toStdString();
}

// The names and values the document, its style and its script share: the
// markup and the style name them as {{group.name}}, the script reads them from
// the document (the contract block). Controls, colours and captions are the
// page's own.
std::vector<Term> contractTerms(const exportfloor::PageLook& w) {
    const exportfloor::PageColours& colour = w.colours;
    const exportfloor::PageCaptions& said = w.captions;
    auto text = [](const QString& t) { return t.toStdString(); };
    // Each term is group, name and value. In the id group the name is what the template writes and
    // the value the element's real id, so {{id.Text1}} becomes the text box's name. A group's
    // terms must stand together, since contractJson opens a new object at every change of group.
    return {
        {"id", "stage", "stage"},
        {"id", "cover", "cover"},
        {"id", "coverClient", "coverClient"},
        {"id", "coverArt", "coverArt"},
        {"id", "album", "album"},
        {"id", "autoLabel", "autoLabel"},
        {"id", "auto", "auto"},
        {"id", "client", "client"},
        {"id", "book", "book"},
        {"id", "bookRight", "bookRight"},
        {"id", "notice", "notice"},
        {"id", "doc", "doc"},
        {"id", "media", "media"},
        {"id", "page", "p"},         // and the page's number
        {"id", "source", "source-"}, // and the medium's id: its player without script
        {"id", "Frame1", w.frame.name},
        {"id", "Image1", w.picture},
        {"id", "Label2", w.tuneLabel.name},
        {"id", "Label3", w.soundLabel.name},
        {"id", "Command1", w.playTune.name},
        {"id", "Command2", w.stopTune.name},
        {"id", "Command3", w.playSound.name},
        {"id", "Command4", w.stopSound.name},
        {"id", "Text1", w.text.name},
        {"id", "Label4", w.next.name},
        {"data", "pages", "pages"},
        {"data", "autoplay", "autoplay"},
        {"data", "stop", "stop"},
        {"data", "start", "start"},
        {"data", "wrapStop", "wrap-stop"},
        {"data", "wrapStart", "wrap-start"},
        {"data", "tune", "tune"},
        {"data", "heard", "heard"},
        {"data", "sound", "sound"},
        {"data", "seconds", "seconds"},
        {"data", "picture", "picture"},
        {"data", "fit", "fit"},
        {"class", "stacked", "stacked"},
        {"colour", "window", hexColour(colour.window)},
        {"colour", "textBack", hexColour(colour.textBack)},
        {"colour", "textFore", hexColour(colour.textFore)},
        {"colour", "nextBack", hexColour(colour.nextBack)},
        {"colour", "frameBack", hexColour(colour.frameBack)},
        {"colour", "noticeFore", hexColour(colour.noticeFore)},
        {"caption", "play", text(said.play)},
        {"caption", "stop", text(said.stop)},
        {"caption", "music", text(said.music)},
        {"caption", "wav", text(said.wav)},
        {"caption", "next", text(said.next)},
        {"caption", "cover", "ダブルクリックして下さい。"},
        {"caption", "viewer", "アルバムビューア"},
        {"caption", "auto", "自動再生"},
        {"caption", "title", "アルバム"},
        {"caption", "picture", "写真"},
        {"time", "pageSeconds", number(core::kDefaultPageSeconds)},
        // A swipe: at least this far to the left, and this many times wider than tall.
        {"touch", "swipe", "40"},
        {"touch", "swipeSlant", "1.5"},
        // A second touch this soon after a tap (ms, a phone's double-tap time)
        // and this near it (CSS px, a fingertip's wander) is the same gesture.
        {"touch", "doubleTapMs", "400"},
        {"touch", "doubleTapPx", "32"},
    };
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '<') {
            out += "\\u003c"; // never closes the block it stands in
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// Terms grouped as id then data become {"id":{"stage":"stage",...},"data":{...}}. A change of
// group closes the previous object before opening the next.
std::string contractJson(const std::vector<Term>& terms) {
    std::string json = "{";
    std::string group;
    for (const Term& t : terms) {
        if (t.group != group) {
            if (!group.empty()) json += "},";
            group = t.group;
            json += jsonString(group) + ":{";
        } else {
            json += ",";
        }
        json += jsonString(t.name) + ":" + jsonString(t.value);
    }
    return json + "}}";
}

// The template's parts, each after its line "<!--part NAME-->".
std::map<std::string, std::string> templateParts(const std::string& text) {
    std::map<std::string, std::string> parts;
    static const std::string mark = "<!--part ";
    // Text before the first mark is dropped. Each part runs from the line after its mark to the
    // next mark, or to the end for the last part. A repeated name keeps the later part.
    std::size_t at = text.find(mark);
    while (at != std::string::npos) {
        const std::size_t nameEnd = text.find("-->", at);
        const std::string name = text.substr(at + mark.size(), nameEnd - at - mark.size());
        const std::size_t begin = text.find('\n', nameEnd) + 1;
        const std::size_t next = text.find(mark, begin);
        parts[name] = text.substr(begin, next == std::string::npos ? next : next - begin);
        at = next;
    }
    return parts;
}

} // namespace

// Copies text up to each {{ and reads the name, looking it up first in values and then as
// group.name among the terms. {{colour.window}} becomes the window colour escaped, while
// {{{script}}} goes in as it is. An unclosed or unknown placeholder returns empty and sets error.
std::string fillTemplate(std::string_view text, const std::vector<Term>& terms,
                         const std::map<std::string, std::string>& values, std::string* error) {
    std::string out;
    std::size_t at = 0;
    while (true) {
        const std::size_t open = text.find("{{", at);
        if (open == std::string_view::npos) break;
        out.append(text.substr(at, open - at));
        const bool raw = text.substr(open, 3) == "{{{";
        const std::size_t nameAt = open + (raw ? 3 : 2);
        const std::size_t close = text.find(raw ? "}}}" : "}}", nameAt);
        if (close == std::string_view::npos) {
            if (error) *error = "unclosed placeholder";
            return {};
        }
        const std::string name(text.substr(nameAt, close - nameAt));
        const std::string* value = nullptr;
        if (const auto v = values.find(name); v != values.end()) value = &v->second;
        for (const Term& t : terms)
            if (!value && name == t.group + "." + t.name) value = &t.value;
        if (!value) {
            if (error) *error = "unknown placeholder: " + name;
            return {};
        }
        out += raw ? *value : escapeHtml(*value);
        at = close + (raw ? 3 : 2);
    }
    out.append(text.substr(at));
    return out;
}

std::vector<Term> pageContract(const exportfloor::PageLook& look) {
    return contractTerms(look);
}

std::string pageDocument(const DocumentParts& parts, std::string* error) {
    const exportfloor::PageLook& w = parts.look;
    const std::vector<PageOut>& pages = parts.pages;
    const std::vector<Term> terms = contractTerms(w);
    // The stylesheet is filled with the terms alone. The document's parts are filled with per-part
    // values as well.
    const std::map<std::string, std::string> part = templateParts(resource(":/web/page.html"));
    std::string problem;
    // A part missing from the template gives an empty string. fillTemplate failures land in
    // problem, which is checked once at the end.
    auto fill = [&](const char* name, const std::map<std::string, std::string>& values) {
        const auto p = part.find(name);
        return p == part.end() ? std::string() : fillTemplate(p->second, terms, values, &problem);
    };
    const std::string script = resource(":/web/page.js");
    const std::string faces = fontFaces(w, parts.characters, error);
    // Fonts are made before anything else is filled, and their failure returns at once with error
    // already set.
    if (faces.empty()) return {};
    const std::string style = fillTemplate(resource(":/web/page.css"), terms, {}, &problem);

    // Maps a data term to its attribute: wrapStop becomes data-wrap-stop. An unknown name gives an
    // empty string.
    auto dataName = [&](const char* name) {
        for (const Term& t : terms)
            if (t.group == "data" && t.name == name) return "data-" + t.value;
        return std::string();
    };
    // Each medium's player without script stands on the first page that plays it.
    std::map<std::string, std::size_t> playerPage;
    // emplace keeps the first index, so a medium used at page indices 1 and 4 maps to 1.
    for (std::size_t i = 0; i < pages.size(); ++i)
        for (const std::string* id : {&pages[i].tuneId, &pages[i].soundId, &pages[i].heardId})
            if (!id->empty()) playerPage.emplace(*id, i);
    std::map<std::string, std::string> addressOf(parts.audio.begin(), parts.audio.end());

    std::string sections;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const PageOut& page = pages[i];
        const std::string n = std::to_string(i + 1);
        std::string attributes;
        auto attribute = [&](const char* name, const std::string& value) {
            // Empty values are left out, so a false flag writes no attribute at all.
            if (!value.empty()) attributes += " " + dataName(name) + "=\"" + value + "\"";
        };
        attribute("stop", page.stopOnArrival ? "1" : "");
        attribute("start", page.startOnArrival ? "1" : "");
        attribute("tune", page.tuneId);
        attribute("heard", page.heardId);
        attribute("sound", page.soundId);
        attribute("seconds", number(page.seconds));
        attribute("picture", page.pictureId);
        // The fit goes as four integers, x y width height, such as "12 0 480 360". It is written
        // on every page showing a picture, not only on the one holding its data.
        if (!page.pictureId.empty())
            attribute("fit", std::to_string(page.fit.x()) + " " + std::to_string(page.fit.y()) +
                                 " " + std::to_string(page.fit.width()) + " " +
                                 std::to_string(page.fit.height()));
        // Page 1 reached again from the last page, by the album's rule for the wrap.
        attribute("wrapStop", page.stopOnWrap ? "1" : "");
        attribute("wrapStart", page.startOnWrap ? "1" : "");
        std::string picture, notice, players;
        // Only the page that first met the picture holds its data. Other pages name it by
        // pictureId.
        if (page.pictureHere)
            picture = fill("picture", {{"pictureId", page.pictureId},
                                       {"number", n},
                                       {"width", std::to_string(page.fit.width())},
                                       {"height", std::to_string(page.fit.height())},
                                       {"address", page.pictureData}});
        if (!page.notice.empty()) notice = fill("notice", {{"notice", page.notice}});
        const std::pair<const std::string*, QString> media[] = {{&page.tuneId, w.captions.music},
                                                                {&page.soundId, w.captions.wav},
                                                                {&page.heardId, w.captions.music}};
        for (const auto& [id, caption] : media) {
            // A heard tune that equals the page's tune is skipped, because the tune's entry
            // already covers it.
            if (id->empty() || (id == &page.heardId && *id == page.tuneId)) continue;
            const std::size_t at = playerPage[*id];
            // The first page using a medium gets its player with the data address. Later pages get
            // a playerElsewhere part naming page at+1, except for heard tunes, which get nothing
            // there.
            if (at == i)
                players += fill("player", {{"medium", *id},
                                           {"caption", caption.toStdString()},
                                           {"address", addressOf[*id]}});
            else if (id != &page.heardId)
                players += fill("playerElsewhere", {{"caption", caption.toStdString()},
                                                    {"number", std::to_string(at + 1)}});
        }
        sections += fill("page", {{"number", n},
                                  {"attributes", attributes},
                                  {"picture", picture},
                                  {"notice", notice},
                                  {"players", players},
                                  {"text", page.text}});
    }
    std::string media;
    // One medium part per stored audio entry, in the order audioId stored them.
    for (const auto& [id, data] : parts.audio)
        media += fill("medium", {{"medium", id}});

    // Allows nothing by default, then data: and blob: images and media, data: fonts, inline style,
    // and one script whose SHA-256 is that of page.js as read here. That script must therefore be
    // inserted byte for byte.
    const std::string policy =
        "default-src 'none'; img-src data: blob:; media-src data: blob:; font-src data:; "
        "style-src 'unsafe-inline'; script-src '" +
        scriptHash(script) + "'";
    const std::string html =
        fill("document", {{"policy", policy},
                          {"style", faces + style + layoutCss(w)},
                          {"contract", contractJson(terms)},
                          {"pageCount", std::to_string(pages.size())},
                          {"autoplay", parts.autoplay ? " " + dataName("autoplay") + "=\"1\"" : ""},
                          {"coverArt", artwork(":/web/cover.svg")},
                          {"bookArt", artwork(":/web/book.svg")},
                          {"script", script},
                          {"sections", sections},
                          {"media", media}});
    // A placeholder failure in any fill, or an empty document, fails the whole page.
    if (!problem.empty() || html.empty()) {
        *error = "ウェブページの雛形が壊れています: " + problem;
        return {};
    }
    return html;
}

// Recovers the policy value from a written page head. The template text from the last '<' before
// {{{policy}}} up to it is found in head. What follows is returned up to the template's next
// character after the placeholder. Empty when the template or the head does not match.
std::string documentPolicy(std::string_view head) {
    // The policy's element as the template writes it, up to the value.
    const std::string page = resource(":/web/page.html");
    const std::size_t value = page.find("{{{policy}}}");
    const std::size_t element = page.rfind('<', value);
    if (value == std::string::npos || element == std::string::npos) return {};
    const std::string before = page.substr(element, value - element);
    const char end = page[value + std::string_view("{{{policy}}}").size()];
    const std::size_t at = head.find(before);
    if (at == std::string_view::npos) return {};
    const std::size_t from = at + before.size();
    const std::size_t to = head.find(end, from);
    if (to == std::string_view::npos) return {};
    return std::string(head.substr(from, to - from));
}

} // namespace web
