// "PDF に書き出す…" beside the other two exports in the album window: the same
// mechanism, running album-pdf with a progress dialog and telling the file.
#include "tests/support/Files.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/Album.h"
#include "viewer/ExportRunner.h"

#include <QTest>
#include <gtest/gtest.h>

namespace pdf::test {
namespace {

namespace fs = std::filesystem;
using viewer::test::AlbumFolder;

TEST(PdfMenu, ExportsTheAlbumAsABookAndTellsTheFile) {
    AlbumFolder album;
    album.writePicture("1.png", QSize(200, 150), QColor(200, 100, 0));
    album.writeAlbum({{"1.png", "", "", {"一"}}, {"", "", "", {"二"}}});
    QTemporaryDir outDir;
    const QString file = outDir.path() + "/旅行 アルバム.pdf";
    media::RecordingMedia media;
    testsupport::CapturedMessages said;
    std::vector<QString> suggestions;
    viewer::ViewerContext context{media, said};
    context.albumDir = album.dir();
    context.prefetchPictures = false;
    context.pdfExporter =
        viewer::findExporter(fs::path(ALBUM_KIT_DIR) / "tool", viewer::kPdfExport);
    context.askPdfFile = [&](QWidget*, const QString& suggested) {
        suggestions.push_back(suggested);
        return file;
    };
    QPointer<viewer::ALBUM> w = new viewer::ALBUM(context);
    w->show();
    ASSERT_NE(w->exportPdfAction(), nullptr);
    EXPECT_EQ(w->exportPdfAction()->text(), QStringLiteral("PDF に書き出す…"));

    w->exportPdfAction()->trigger();
    ASSERT_TRUE(w->pdfExport()->running());
    ASSERT_TRUE(w->pdfExport()->progressDialog());
    EXPECT_TRUE(w->pdfExport()->progressDialog()->labelText().startsWith(
        QStringLiteral("PDF を書き出しています…")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->pdfExport()->running(); }, 120000));
    ASSERT_EQ(said.messages.size(), 1u);
    EXPECT_EQ(said.messages[0], QStringLiteral("PDF を書き出しました: ") + file);
    EXPECT_TRUE(suggestions.at(0).endsWith(QStringLiteral("/アルバム.pdf")));
    EXPECT_EQ(testsupport::readFile(file.toStdString()).rfind("%PDF-", 0), 0u);
    delete w.data();
}

TEST(PdfMenu, NotOfferedWithoutTheProgram) {
    AlbumFolder album;
    album.writeAlbum({{"", "", "", {"一"}}});
    media::RecordingMedia media;
    testsupport::CapturedMessages said;
    viewer::ViewerContext context{media, said};
    context.albumDir = album.dir();
    context.prefetchPictures = false;
    QPointer<viewer::ALBUM> w = new viewer::ALBUM(context);
    EXPECT_EQ(w->exportPdfAction(), nullptr);
    delete w.data();
}

// A name that would write over the album is refused with a message, and the
// save dialog comes again; the next name is exported, the album untouched.
TEST(PdfMenu, TheAlbumsOwnFilesAreRefusedAndTheDialogAsksAgain) {
    viewer::test::expectOwnFilesRefusedThenExported(
        viewer::kPdfExport,
        viewer::findExporter(fs::path(ALBUM_KIT_DIR) / "tool", viewer::kPdfExport));
}

} // namespace
} // namespace pdf::test
