// "ウェブページに書き出す…" beside "動画に書き出す…" in the album window: the same
// mechanism, running album-web with a progress dialog and telling the file.
#include "tests/support/Files.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/Album.h"
#include "viewer/ExportRunner.h"

#include <QTest>
#include <gtest/gtest.h>

namespace web::test {
namespace {

namespace fs = std::filesystem;
using viewer::test::AlbumFolder;

TEST(WebMenu, ExportsTheAlbumAsOnePageAndTellsTheFile) {
    AlbumFolder album;
    album.writePicture("1.png", QSize(200, 150), QColor(200, 100, 0));
    album.writeAlbum({{"1.png", "", "", {"一"}}, {"", "", "", {"二"}}});
    QTemporaryDir outDir;
    const QString file = outDir.path() + "/旅行 アルバム.html";
    media::RecordingMedia media;
    testsupport::CapturedMessages said;
    std::vector<QString> suggestions;
    viewer::ViewerContext context{media, said};
    context.albumDir = album.dir();
    context.prefetchPictures = false;
    context.videoExporter = ALBUM_KIT_DIR "/album-video";
    context.webExporter =
        viewer::findExporter(fs::path(ALBUM_KIT_DIR) / "tool", viewer::kWebExport);
    context.askWebFile = [&](QWidget*, const QString& suggested) {
        suggestions.push_back(suggested);
        return file;
    };
    QPointer<viewer::ALBUM> w = new viewer::ALBUM(context);
    w->show();
    ASSERT_NE(w->exportWebAction(), nullptr);
    ASSERT_NE(w->exportVideoAction(), nullptr);
    EXPECT_EQ(w->exportWebAction()->text(), QStringLiteral("ウェブページに書き出す…"));

    w->exportWebAction()->trigger();
    ASSERT_TRUE(w->webExport()->running());
    EXPECT_FALSE(w->videoExport()->running());
    ASSERT_TRUE(w->webExport()->progressDialog());
    EXPECT_TRUE(w->webExport()->progressDialog()->labelText().startsWith(
        QStringLiteral("ウェブページを書き出しています…")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->webExport()->running(); }, 120000));
    ASSERT_EQ(said.messages.size(), 1u);
    EXPECT_EQ(said.messages[0], QStringLiteral("ウェブページを書き出しました: ") + file);
    EXPECT_TRUE(suggestions.at(0).endsWith(QStringLiteral("/アルバム.html")));
    EXPECT_EQ(testsupport::readFile(file.toStdString()).rfind("<!DOCTYPE html>", 0), 0u);
    delete w.data();
}

// A name that would write over the album is refused with a message, and the
// save dialog comes again; the next name is exported, the album untouched.
TEST(WebMenu, TheAlbumsOwnFilesAreRefusedAndTheDialogAsksAgain) {
    viewer::test::expectOwnFilesRefusedThenExported(
        viewer::kWebExport,
        viewer::findExporter(fs::path(ALBUM_KIT_DIR) / "tool", viewer::kWebExport));
}

} // namespace
} // namespace web::test
