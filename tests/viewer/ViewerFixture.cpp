/*
 * Provides the shared helpers for the viewer tests. AlbumFolder makes a temporary folder with an
 * empty "sozai" subfolder and writes data.pgb, pictures and raw media into it, each path built
 * from the canonical dir(). ViewerRun switches the current directory to a folder and then builds
 * the ALBUM window, which talks to recording media unless given another port.
 * expectOwnFilesRefusedThenExported runs a whole export through the menu with scripted save-dialog
 * answers.
 */
#include "tests/viewer/ViewerFixture.h"

#include "core/Cp932.h"

#include <QImage>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>

namespace viewer::test {

AlbumFolder::AlbumFolder() {
    // The constructor throws when no temporary folder could be made, so a test fails right away
    // and never writes through an invalid path.
    if (!temp_.isValid()) throw std::runtime_error("no temporary folder");
    std::filesystem::create_directory(dir() / "sozai");
}

std::filesystem::path AlbumFolder::dir() const {
    // canonical resolves links and dots, so every path built from it names the folder the same
    // way; it also throws once the folder is gone.
    return std::filesystem::canonical(temp_.path().toStdString());
}

std::string AlbumFolder::albumDir() const {
    return dir().string() + "/";
}

std::string AlbumFolder::sozai() const {
    return albumDir() + "sozai/";
}

// The album must already have data.pgb, since create_hard_link needs an existing target. scratch
// must not hold earlier links, because creating a link over an existing name throws.
std::vector<OwnFileName> albumOwnFileNames(const AlbumFolder& album,
                                           const std::string& page1Picture,
                                           const std::filesystem::path& scratch) {
    namespace fs = std::filesystem;
    const fs::path dir = album.dir();
    std::ofstream(dir / "ｱﾙﾊﾞﾑ", std::ios::binary) << "the viewer";
    fs::create_directories(scratch);
    fs::create_hard_link(dir / "data.pgb", scratch / "hard.pgb");
    fs::create_symlink(dir / "data.pgb", scratch / "soft.pgb");
    fs::create_symlink(dir / "sozai", scratch / "sozai");
    return {
        {"data.pgb", dir / "data.pgb"},
        {"the viewer copy", dir / "ｱﾙﾊﾞﾑ"},
        {"a file in sozai", dir / "sozai" / page1Picture},
        {"page 1's picture through a link to sozai", scratch / "sozai" / page1Picture},
        {"the album folder", dir},
        {"data.pgb by a hard link", scratch / "hard.pgb"},
        {"data.pgb by a symbolic link", scratch / "soft.pgb"},
        {"data.pgb by ..", dir / "sozai" / ".." / "data.pgb"},
    };
}

void expectOwnFilesRefusedThenExported(const ExportKind& kind,
                                       const std::filesystem::path& exporter) {
    AlbumFolder album;
    album.writeAlbum({{"", "", "", {"一"}}});
    // The folder tree is recorded before the window opens, so the final check shows that neither
    // the refused answers nor the export wrote anything into the album.
    const auto before = testsupport::treeOf(album.dir());
    QTemporaryDir elsewhere;
    const QString file = elsewhere.path() + "/a." + kind.suffix;
    // The second answer, sozai/.., names the album folder itself, and the third is a file in a
    // separate temporary folder with the kind's suffix.
    const std::vector<QString> answers = {QString::fromStdString(album.albumDir() + "data.pgb"),
                                          QString::fromStdString(album.sozai() + ".."), file};
    media::RecordingMedia media;
    testsupport::CapturedMessages said;
    int asked = 0;
    ViewerContext context{media, said};
    context.albumDir = album.dir();
    context.prefetchPictures = false;
    // Each dialog call returns the next scripted answer and then empty strings, and asked counts
    // the calls, so three calls mean the dialog came again after each of the two refusals.
    auto ask = [&](QWidget*, const QString&) {
        const std::size_t at = std::size_t(asked++);
        return at < answers.size() ? answers[at] : QString();
    };
    // Kinds are told apart by address, so only the kVideoExport and kWebExport objects select
    // those routes; any other kind goes the PDF way.
    if (&kind == &kVideoExport) {
        context.videoExporter = exporter;
        context.askVideoFile = ask;
    } else if (&kind == &kWebExport) {
        context.webExporter = exporter;
        context.askWebFile = ask;
    } else {
        context.pdfExporter = exporter;
        context.askPdfFile = ask;
    }
    QPointer<ALBUM> w = new ALBUM(context);
    w->show();
    QAction* item = &kind == &kVideoExport ? w->exportVideoAction()
                    : &kind == &kWebExport ? w->exportWebAction()
                                           : w->exportPdfAction();
    ExportRunner* run = &kind == &kVideoExport ? w->videoExport()
                        : &kind == &kWebExport ? w->webExport()
                                               : w->pdfExport();
    ASSERT_TRUE(item && run);
    item->trigger();
    // Waits up to 120 seconds for the runner to finish before the window is deleted and its
    // messages are checked.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !run->running(); }, 120000));
    delete w.data();
    EXPECT_EQ(asked, 3);
    ASSERT_EQ(said.messages.size(), 3u);
    for (const QString& refused : {said.messages[0], said.messages[1]})
        EXPECT_TRUE(refused.contains(QStringLiteral("書き出し先にできません")))
            << refused.toStdString();
    EXPECT_EQ(said.messages[2], kind.done.arg(file));
    EXPECT_EQ(testsupport::treeOf(album.dir()), before);
}

// For each page the bytes are the image, the music, the sound, the number of text lines and then
// each line, every one CP932-encoded and ended by CR LF. For example, {"", "1.mid", "", {"a"}}
// gives an empty line, "1.mid", another empty line, "1" and then "a".
std::string albumBytes(const std::vector<Page>& pages) {
    std::string bytes;
    auto line = [&](const std::string& utf8) { bytes += core::encodeCp932(utf8).bytes + "\r\n"; };
    for (const Page& page : pages) {
        line(page.image);
        line(page.music);
        line(page.sound);
        line(std::to_string(page.lines.size()));
        for (const std::string& text : page.lines)
            line(text);
    }
    return bytes;
}

void AlbumFolder::writeAlbum(const std::vector<Page>& pages) const {
    writeAlbumBytes(albumBytes(pages));
}

void AlbumFolder::writeAlbumBytes(const std::string& bytes) const {
    std::ofstream(dir() / "data.pgb", std::ios::binary) << bytes;
}

void AlbumFolder::writeMedia(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir() / "sozai" / name, std::ios::binary) << bytes;
}

void AlbumFolder::writePicture(const std::string& name, QSize size, QColor colour,
                               const char* format) const {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const auto path = QString::fromStdString((dir() / "sozai" / name).string());
    if (!image.save(path, format)) throw std::runtime_error("cannot write " + name);
}

// Members start in declaration order, so media exists before port_ points at it, and cwd_ has
// changed the current directory before the window is built.
ViewerRun::ViewerRun(const std::filesystem::path& currentDir,
                     const std::filesystem::path& programDir, media::MediaPort* port)
    : cwd_(currentDir), programDir_(programDir), port_(port ? port : &media) {
    album_ = new ALBUM(context());
}

ViewerRun::~ViewerRun() {
    // The QPointer is null once the window has been deleted, and deleting null does nothing.
    delete album_.data();
}

ViewerContext ViewerRun::context() {
    return {*port_, said, programDir_};
}

void ViewerRun::clickNext() {
    QTest::mouseClick(album_->Label4, Qt::LeftButton);
}

void ViewerRun::close() {
    album_->close();
}

std::string openTune(const std::string& sozai, const std::string& name) {
    // The alias in the expected command must match the one in kPlay, kStop and kClose.
    return "open \"" + sozai + name + "\" Alias ongaku";
}

std::string soundOn(const std::string& path) {
    return "sndPlaySound(\"" + path + "\", 3)";
}

} // namespace viewer::test
