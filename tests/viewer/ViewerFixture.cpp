#include "tests/viewer/ViewerFixture.h"

#include "core/Cp932.h"

#include <QImage>
#include <QTest>
#include <fstream>
#include <stdexcept>

namespace viewer::test {

AlbumFolder::AlbumFolder() {
    if (!temp_.isValid()) throw std::runtime_error("no temporary folder");
    std::filesystem::create_directory(dir() / "sozai");
}

std::filesystem::path AlbumFolder::dir() const {
    return std::filesystem::canonical(temp_.path().toStdString());
}

std::string AlbumFolder::albumDir() const {
    return dir().string() + "/";
}

std::string AlbumFolder::sozai() const {
    return albumDir() + "sozai/";
}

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

ViewerRun::ViewerRun(const std::filesystem::path& currentDir,
                     const std::filesystem::path& programDir, media::MediaPort* port)
    : cwd_(currentDir), programDir_(programDir), port_(port ? port : &media) {
    album_ = new ALBUM(context());
}

ViewerRun::~ViewerRun() {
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
    return "open \"" + sozai + name + "\" Alias ongaku";
}

std::string soundOn(const std::string& path) {
    return "sndPlaySound(\"" + path + "\", 3)";
}

} // namespace viewer::test
