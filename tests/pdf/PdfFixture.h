#pragma once
// What the PDF tests share: album-pdf run on a small album, its PDF read back
// with Debian's poppler-utils and qpdf, photo-like JPEGs, and the open book as
// the viewer lays it out and where it lands on a sheet.
#include "exportfloor/PageRenderer.h"
#include "pdf/Book.h"
#include "pdf/Paper.h"
#include "pdf/Picture.h"
#include "pdf/TextSetter.h"
#include "tests/viewer/ViewerFixture.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

class QPDF;

namespace pdf::test {

namespace fs = std::filesystem;
using viewer::test::AlbumFolder;
using viewer::test::Page;

struct Outcome {
    int status = -1; // -1 when ended by a signal
    std::string out, err;
};

// childSetup runs in the child before the program starts.
Outcome run(const QString& program, const QStringList& args,
            const std::function<void()>& childSetup = {});
Outcome runPdf(const QStringList& args, const std::function<void()>& childSetup = {});

QString q(const fs::path& p);
std::vector<std::string> split(const std::string& text, char by = '\n');
std::string trimmed(std::string s);

// A sheet's label as a reader shows it: its prefix, then its number when it
// has one (cairo writes "3-2" as the prefix "3-" and the number 2).
std::string labelOf(QPDF& pdf, int sheetIndex);

// The image as a JPEG, with an EXIF orientation when not 1.
std::string jpegOf(const QImage& image, int orientation = 1, int quality = 90);
// A photo-like JPEG whose left half is red and right half blue as stored, with
// an EXIF orientation when not 1.
std::string halvesJpeg(QSize size, int orientation);

// The open book as the viewer lays it out, where it lands on an A4 sheet, and
// the text set as the export sets it.
struct Layout {
    exportfloor::PageRenderer renderer{core::AlbumFolderRead{}};
    PageLook look;
    Placement book;
    std::unique_ptr<FontFiles> fonts;
    std::unique_ptr<TextSetter> setter;
    Layout();
    // A rectangle of the window in sheet points.
    QRectF onSheet(QRectF r) const;
    // Where a picture of this upright size stands in the frame, in sheet points.
    QRectF pictureOnSheet(QSize upright) const;
};

// A draft of a cover and one sheet that shows the picture, finished; the book
// holds the photos for finishDocument.
std::unique_ptr<Book> oneSheetDraft(const Layout& layout, const fs::path& draft,
                                    PrintPicture& picture);

// The JPEG streams of a PDF: their bytes and their size as the image says.
struct StoredJpeg {
    std::string bytes;
    QSize size;
};
std::vector<StoredJpeg> storedJpegs(const fs::path& pdf);

class PdfExport : public ::testing::Test {
  protected:
    fs::path out(const std::string& name) const;
    // The album of these pages exported; the PDF's path.
    fs::path exported(const std::vector<Page>& pages, QStringList options = {});
    // The text pdftotext finds on a sheet (from 1) inside a rectangle of points.
    static std::string textIn(const fs::path& pdf, int sheet, QRectF r);
    // A sheet rendered at dpi.
    QImage rendered(const fs::path& pdf, int sheet, int dpi) const;
    // The rows of pdfimages -list: page num type width height color comp bpc
    // enc interp object ID ..., split into words.
    static std::vector<std::vector<std::string>> imageList(const fs::path& pdf);

    AlbumFolder album;
    QTemporaryDir outDir;
    std::string warnings;
};

} // namespace pdf::test
