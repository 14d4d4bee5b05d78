// What the browser tests need from the kit's own code:
//   web_album_tool make FOLDER        a small album of five pages in FOLDER
//   web_album_tool reference ALBUM OUT  each page as the viewer's page renderer
//                                     draws it (OUT/pageN.png) and where its
//                                     controls lie and how its text breaks
//                                     (OUT/reference.json)
#include "core/AlbumFile.h"
#include "core/AlbumLayout.h"
#include "exportfloor/PageRenderer.h"
#include "samplemedia/SamplePictures.h"
#include "samplemedia/SampleSounds.h"
#include "viewer/PageView.h"
#include "widgets/Fonts.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBlock>
#include <QTextLayout>
#include <array>
#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The hostile page text: markup and script that must show as characters.
const char* const kHostile = "</script><img src=x onerror=alert(1)>";

// Writes the media into the album's media folder, then one page block per entry of pages into the
// album file; it returns 1 at the first media file, page block or stream write that fails and 0
// otherwise.
int make(const fs::path& folder) {
    const fs::path sozai = folder / core::kMediaFolderName;
    fs::create_directories(sozai);
    QImage picture = samplemedia::halvesPicture(QSize(640, 480));
    if (!picture.save(QString::fromStdString((sozai / "1.jpg").string()), "JPG", 95)) return 1;
    const int keys[] = {60, 64, 67, 72, 67, 64, 60, 64, 67, 72, 67, 64, 60, 64, 67, 72};
    // 16 is the number of entries in keys.
    if (!samplemedia::writeTestMidi(sozai / "1.mid", keys, 16, 73)) return 1;
    if (!samplemedia::writeToneWav(sozai / "2.wav", 440, 1.5)) return 1;
    const std::pair<std::array<std::string, 3>, std::string> pages[] = {
        {{"a.jpg", "a.mid", ""}, "一ページ目：海の写真と曲\r\nふたつめの行"},
        {{"", "true", "a.wav"},
         "二ページ目：曲はそのまま続きます。この行はとても長いので、テキストボックスの幅で折り"
         "返されて何行かに分かれて表示されます。"},
        {{"", "", ""}, "\r\n三ページ目：曲は止まります（空いた一行目から）"},
        {{"x.jpg", "", ""}, "四ページ目：写真がありません"},
        {{"", "", ""}, kHostile},
    };
    // Opened in binary mode so the page blocks' bytes, including the CR LF inside the texts, reach
    // the file unchanged.
    std::ofstream out(folder / core::kAlbumFileName, std::ios::binary);
    // Fields hold source paths, as the editor stores them; the album file
    // names their copies in sozai (1.jpg, 1.mid, 2.wav; 4.jpg is missing).
    int p = 0;
    for (const auto& [media, text] : pages) {
        core::PageRecord row{media[0], media[1], media[2], text, ""};
        // The line count is taken from the text before the block is written, because writePage
        // reads it from the row.
        row.lineCount = core::countLines(row.text);
        // The pre-increment numbers the pages 1 to 5 in the order of the pages array.
        const core::PageBlock block = core::writePage(++p, row);
        if (!block.ok()) return 1;
        out << block.bytes;
    }
    // The stream's state covers every block written above, so one failed write makes the result 1.
    return out ? 0 : 1;
}

// A rectangle as a JSON array [x, y, width, height].
QJsonArray rect(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

// Renders each page of the album, saves it as OUT/pageN.png and gathers each page's control
// rectangles, picture rectangle, text lines and notice, plus the window's size, into
// OUT/reference.json.
int reference(const fs::path& album, const fs::path& out) {
    const core::AlbumFolderRead read = core::readAlbumFolder(album);
    exportfloor::PageRenderer renderer(read);
    fs::create_directories(out);
    QJsonArray pages;
    for (int p = 1; p <= read.read.pageCount; ++p) {
        // The second argument is the pixel ratio, the same one the video export passes with its
        // own value, so at 1 the picture is in the window's own pixels.
        const QImage image = renderer.render(p, 1);
        image.save(QString::fromStdString((out / ("page" + std::to_string(p) + ".png")).string()));
        // The view is read after render(p), so its geometry and text are those of page p.
        const viewer::PageView& w = renderer.view();
        QJsonObject page;
        QJsonObject controls;
        // Each rectangle is keyed by the control's object name.
        for (const QWidget* c :
             std::initializer_list<const QWidget*>{w.Command1, w.Command2, w.Command3, w.Command4,
                                                   w.Text1, w.Label2, w.Label3, w.Label4, w.Frame1})
            controls[c->objectName()] = rect(c->geometry());
        page["controls"] = controls;
        // The picture's geometry is relative to Frame1, so it is moved by Frame1's position into
        // the coordinates Frame1 itself is placed in.
        if (!w.Image1->isHidden())
            page["picture"] = rect(w.Image1->geometry().translated(w.Frame1->pos()));
        QJsonArray lines;
        // Each block is one paragraph of the text box and each layout line is one line as drawn
        // after wrapping, so the long second page gives several entries for one paragraph; blocks
        // without a layout add nothing.
        for (QTextBlock b = w.Text1->document()->begin(); b.isValid(); b = b.next())
            for (int i = 0; b.layout() && i < b.layout()->lineCount(); ++i) {
                const QTextLine line = b.layout()->lineAt(i);
                lines.append(b.text().mid(line.textStart(), line.textLength()));
            }
        page["lines"] = lines;
        page["notice"] = renderer.pictureNotice();
        pages.append(page);
    }
    QJsonObject root;
    root["pages"] = pages;
    // The window's rectangle is anchored at the origin, so only its width and height carry
    // information.
    root["window"] = rect(QRect(QPoint(), renderer.windowSize()));
    std::ofstream(out / "reference.json") << QJsonDocument(root).toJson().toStdString();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // make is dispatched before any QApplication is created.
    if (argc == 3 && std::string(argv[1]) == "make") return make(argv[2]);
    if (argc != 4 || std::string(argv[1]) != "reference") {
        std::fprintf(stderr, "usage: web_album_tool make FOLDER | reference ALBUM OUT\n");
        return 2;
    }
    // Set before the QApplication is built, so the widgets are created and drawn without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Registered before the first page is rendered, so the text is laid out with the substituted
    // fonts.
    widgets::registerFontSubstitutions();
    return reference(argv[2], argv[3]);
}
