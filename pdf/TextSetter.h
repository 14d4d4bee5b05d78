#pragma once
// The page's text set as real text with Pango, in the font files the viewer
// draws with: lines broken by the Japanese rules at the width of the text box,
// then dealt out to as many leaves as the text needs, none cut.
#include <cairo.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoLayout PangoLayout;

namespace pdf {

// Fonts for Pango that hold only the given files, so that a text is drawn in
// exactly these faces whatever else is installed.
class FontFiles {
  public:
    // The first file is the text's face; the others take what it lacks.
    explicit FontFiles(const std::vector<std::filesystem::path>& files);
    ~FontFiles();
    FontFiles(const FontFiles&) = delete;
    FontFiles& operator=(const FontFiles&) = delete;
    bool ok() const { return !families_.empty(); }
    PangoFontMap* map() const { return map_; }
    // The family name of each file, as Pango asks for it.
    const std::string& family(std::size_t file) const { return families_[file]; }

  private:
    PangoFontMap* map_ = nullptr;
    std::vector<std::string> families_;
};

struct TextLine {
    std::string text;           // UTF-8
    bool endsParagraph = false; // a line end of the text follows, not a break of the box
    int start = 0, length = 0;  // bytes of the layout's text
    double left = 0;            // from the left of the width (a centred line's indent)
    double width = 0;           // of its line box
    double top = 0;             // of its line box, from the top of the text
    double baseline = 0;        // from the top of the text
    double height = 0;
};

// One text laid out at a width, in units of the drawing (window pixels).
class TextSetter {
  public:
    TextSetter(const FontFiles& fonts, const std::string& family, double pixelSize, double width);
    ~TextSetter();
    TextSetter(const TextSetter&) = delete;
    TextSetter& operator=(const TextSetter&) = delete;

    // Lines centred in the width rather than from its left.
    void centre();
    // Lays the text out; the lines it breaks into, in order.
    const std::vector<TextLine>& setText(const std::string& text);
    // The lines of the last text dealt out to leaves of the given height: each
    // leaf as the index of its first line and the number of lines, at least one.
    // Lines after the last one that shows a character (the empty line after a
    // text's last line end, blank lines) are left out: no leaf shows nothing.
    std::vector<std::pair<int, int>> leaves(double height) const;
    // Draws lines [first, first + count) with the top of the first at y.
    void draw(cairo_t* cr, int first, int count, double x, double y) const;

  private:
    PangoLayout* layout_ = nullptr;
    std::vector<TextLine> lines_;
};

// The text of the page as the viewer shows it, made fit for a text layout:
// characters that end a C string are shown as the replacement character.
std::string layoutText(const std::string& shown);

} // namespace pdf
