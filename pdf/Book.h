#pragma once
// The book as cairo writes it into a PDF: a cover sheet with the cover's
// artwork, then one sheet per album page laid out as the open book the viewer
// shows, and as many more sheets as a long text needs. The document has a
// title, an outline entry per album page and page labels with the album's page
// numbers.
#include "exportfloor/PageLook.h"
#include "pdf/Artwork.h"
#include "pdf/Paper.h"
#include "pdf/PhotoStreams.h"
#include "pdf/Picture.h"
#include "pdf/TextSetter.h"

#include <QFont>
#include <cairo.h>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pdf {

using exportfloor::PageLook;

// A face's size in window pixels.
double pixelsOf(const QFont& font);

// What goes into an album page's frame: a picture, the notice of one that
// cannot be shown, or nothing.
struct FramedPicture {
    PrintPicture* picture = nullptr; // its JPEG source is handed to the document
    std::string notice;
    // The same number on every sheet that shows the same photo (the same file
    // or the same bytes), which the document then holds once; -1 for a
    // picture shown once.
    int photo = -1;
    bool shownAgain = false; // a later sheet shows the same photo
};

class Book {
  public:
    // textFont and windowFont: the viewer's face files for the text and the rest.
    Book(const std::filesystem::path& file, const Paper& paper, const PageLook& look,
         const std::filesystem::path& textFont, const std::filesystem::path& windowFont);
    ~Book();
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;
    // Empty while all is well; else why, in Japanese.
    const std::string& error() const { return error_; }

    void addCover();
    // Album page number's sheets: its picture and text, then the rest of a text
    // too long for its leaf. Returns the number of sheets.
    int addPage(int number, const FramedPicture& framed, const std::string& text);
    // Writes the document out; false with error().
    bool finish();

    // The photos whose placeholders the written document holds.
    const PhotoStreams& photos() const { return photos_; }

    // The lines of a text on its leaf, as addPage sets them.
    const std::vector<TextLine>& setText(const std::string& text);

  private:
    void sheetLabel(const std::string& label);
    void drawPicture(cairo_t* cr, const FramedPicture& framed);
    cairo_surface_t* sourceOf(PrintPicture& picture);
    void drawNotice(cairo_t* cr, const std::string& notice);
    void drawFoot(const std::string& label);
    cairo_surface_t* jpegSurface(PrintPicture& picture);

    Paper paper_;
    PageLook look_;
    Placement book_, cover_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    std::unique_ptr<FontFiles> fonts_;
    std::unique_ptr<TextSetter> text_, notice_, foot_;
    std::unique_ptr<Artwork> bookArt_, coverArt_;
    PhotoStreams photos_;
    std::map<int, cairo_surface_t*> kept_; // photos that later sheets show again
    int sheets_ = 0;
    std::string error_;
};

} // namespace pdf
