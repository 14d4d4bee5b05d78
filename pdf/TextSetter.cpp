/*
 * Lays out text with Pango on fonts loaded from given files, and draws it with cairo in leaves.
 * FontFiles makes a Pango font map over a fontconfig set of only those files. TextSetter lays text
 * out at a fixed size and width. setText must come first: leaves() groups the lines it records
 * into runs that fit a height, and draw() paints one run.
 */
#include "pdf/TextSetter.h"

#include <cstring>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <string_view>

namespace pdf {
namespace {

// Whether a line of UTF-8 holds anything but blanks and line ends.
bool showsCharacter(std::string_view line) {
    // The ideographic space is three UTF-8 bytes and is stepped over whole. Its bytes, each
    // outside ASCII, would otherwise count as characters, as any other non-blank byte does.
    constexpr std::string_view kWideSpace = "\u3000";
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line.substr(i).starts_with(kWideSpace)) {
            i += kWideSpace.size() - 1;
            continue;
        }
        if (std::string_view(" \t\r\n\f\v").find(line[i]) == std::string_view::npos) return true;
    }
    return false;
}

} // namespace

FontFiles::FontFiles(const std::vector<std::filesystem::path>& files) {
    FcConfig* config = FcConfigCreate();
    for (const auto& file : files)
        if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()))) {
            FcConfigDestroy(config);
            return;
        }
    FcFontSet* set = FcConfigGetFonts(config, FcSetApplication);
    // Families are taken in the order of the files. For each file, the first font whose path
    // equals it gives the family, so families_ lines up with files one to one.
    for (const auto& file : files) {
        for (int i = 0; set && i < set->nfont; ++i) {
            FcChar8* path = nullptr;
            FcChar8* family = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &path) == FcResultMatch &&
                file == reinterpret_cast<const char*>(path) &&
                FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch) {
                families_.emplace_back(reinterpret_cast<const char*>(family));
                break;
            }
        }
    }
    // A file with no matching font leaves the count short. Then, as with a failed add, nothing is
    // kept.
    if (families_.size() != files.size()) {
        families_.clear();
        FcConfigDestroy(config);
        return;
    }
    map_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map_), config);
    FcConfigDestroy(config); // the map holds it
}

FontFiles::~FontFiles() {
    if (map_) g_object_unref(map_);
}

TextSetter::TextSetter(const FontFiles& fonts, const std::string& family, double pixelSize,
                       double width) {
    PangoContext* context = pango_font_map_create_context(fonts.map());
    // The same lines at every scale: the glyphs keep their outline widths.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_language(context, pango_language_from_string("ja"));
    layout_ = pango_layout_new(context);
    g_object_unref(context);
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, family.c_str());
    // A pixelSize of 16 becomes 16 × 1024 = 16384 Pango units.
    pango_font_description_set_absolute_size(description, pixelSize * PANGO_SCALE);
    pango_layout_set_font_description(layout_, description);
    pango_font_description_free(description);
    pango_layout_set_width(layout_, int(width * PANGO_SCALE));
    // Between words where the rules allow; inside a word only when it is
    // longer than the line.
    pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
}

void TextSetter::centre() {
    pango_layout_set_alignment(layout_, PANGO_ALIGN_CENTER);
}

TextSetter::~TextSetter() {
    g_object_unref(layout_);
}

const std::vector<TextLine>& TextSetter::setText(const std::string& text) {
    pango_layout_set_text(layout_, text.data(), int(text.size()));
    lines_.clear();
    // Offsets index the layout's own copy of the text, and its length is found with strlen. This
    // is why layoutText keeps NUL bytes out of it.
    const char* all = pango_layout_get_text(layout_);
    const std::size_t size = std::strlen(all);
    PangoLayoutIter* iter = pango_layout_get_iter(layout_);
    // A layout has at least one line, even for empty text. Line lengths leave out the line end:
    // "ab", a line feed, "cd" gives bytes 0–2 and 3–5, and both lines end paragraphs.
    do {
        const PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        TextLine out;
        out.start = line->start_index;
        out.length = line->length;
        out.text.assign(all + out.start, std::size_t(out.length));
        const std::size_t end = std::size_t(out.start + out.length);
        out.endsParagraph = end >= size || all[end] == '\n' || all[end] == '\r';
        out.left = double(logical.x) / PANGO_SCALE;
        out.width = double(logical.width) / PANGO_SCALE;
        out.top = double(logical.y) / PANGO_SCALE;
        out.height = double(logical.height) / PANGO_SCALE;
        out.baseline = double(pango_layout_iter_get_baseline(iter)) / PANGO_SCALE;
        lines_.push_back(std::move(out));
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return lines_;
}

std::vector<std::pair<int, int>> TextSetter::leaves(double height) const {
    int end = int(lines_.size());
    // Trailing lines of only blanks get no leaf. The first line is always kept, so empty text
    // still gives one leaf of one line.
    while (end > 1 && !showsCharacter(lines_[std::size_t(end - 1)].text))
        --end;
    std::vector<std::pair<int, int>> out;
    for (int first = 0; first < end;) {
        const double top = lines_[std::size_t(first)].top;
        int count = 1;
        while (first + count < end) {
            const TextLine& next = lines_[std::size_t(first + count)];
            if (next.top + next.height - top > height) break;
            ++count;
        }
        out.emplace_back(first, count);
        first += count;
    }
    return out;
}

void TextSetter::draw(cairo_t* cr, int first, int count, double x, double y) const {
    // y is where the leaf's first line's top goes. first and count must come from leaves() after
    // the same setText.
    const double top = lines_[std::size_t(first)].top;
    for (int i = first; i < first + count; ++i) {
        const TextLine& line = lines_[std::size_t(i)];
        cairo_move_to(cr, x + line.left, y + line.baseline - top);
        pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(layout_, i));
    }
}

// NUL bytes become U+FFFD, so setText's strlen sees the whole text.
std::string layoutText(const std::string& shown) {
    std::string text;
    text.reserve(shown.size());
    for (char c : shown)
        if (c == '\0')
            text += "\xEF\xBF\xBD";
        else
            text += c;
    return text;
}

} // namespace pdf
