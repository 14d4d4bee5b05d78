// Builds a sample album of four pages from media made here: two pictures, a
// short tune that runs on over two pages, a short sound and Japanese text. The
// pages are stored as the editor stores them and built by the editor's own
// album build, so the result is what a user of the editor would get.
//
//   make_sample_album <folder> <viewer program>
//
// The media go to <folder>/素材, the album to <folder>/ｱﾙﾊﾞﾑ.
#include "albumbuild/AlbumBuild.h"
#include "core/AlbumFile.h"
#include "core/Continuation.h"
#include "core/PageTable.h"
#include "samplemedia/SampleSounds.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A landscape: evening sky, the sun, the sea.
QImage seaPicture() {
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 300);
    sky.setColorAt(0, QColor(40, 60, 140));
    sky.setColorAt(1, QColor(250, 170, 110));
    p.fillRect(0, 0, 640, 300, sky);
    QRadialGradient sun(320, 290, 70);
    sun.setColorAt(0, QColor(255, 240, 180));
    sun.setColorAt(1, QColor(255, 140, 60));
    p.setPen(Qt::NoPen);
    p.setBrush(sun);
    p.drawEllipse(QPointF(320, 290), 60, 60);
    QLinearGradient sea(0, 300, 0, 480);
    sea.setColorAt(0, QColor(30, 90, 150));
    sea.setColorAt(1, QColor(10, 30, 70));
    p.fillRect(0, 300, 640, 180, sea);
    p.setPen(QPen(QColor(255, 210, 150), 3));
    for (int row = 0; row < 6; ++row) {
        const int y = 315 + row * 26;
        const int half = 90 - row * 12;
        p.drawLine(320 - half, y, 320 + half, y);
    }
    return image;
}

// A portrait: a snow-capped mountain under a clear sky.
QImage mountainPicture() {
    QImage image(480, 640, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 640);
    sky.setColorAt(0, QColor(90, 150, 230));
    sky.setColorAt(1, QColor(210, 230, 250));
    p.fillRect(image.rect(), sky);
    QPainterPath mountain;
    mountain.moveTo(-40, 560);
    mountain.lineTo(200, 220);
    mountain.lineTo(280, 220);
    mountain.lineTo(520, 560);
    mountain.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 90, 130));
    p.drawPath(mountain);
    QPainterPath snow;
    snow.moveTo(200, 220);
    snow.lineTo(280, 220);
    snow.lineTo(330, 290);
    snow.lineTo(290, 275);
    snow.lineTo(255, 300);
    snow.lineTo(220, 275);
    snow.lineTo(150, 290);
    snow.closeSubpath();
    p.setBrush(QColor(250, 250, 255));
    p.drawPath(snow);
    p.fillRect(0, 560, 480, 80, QColor(60, 120, 60));
    return image;
}

// About eight seconds of a calm pentatonic melody on the flute.
bool writeTune(const fs::path& file) {
    const int keys[] = {69, 69, 71, 69, 69, 71, 69, 71, 72, 71, 69,
                        71, 69, 65, 64, 60, 64, 65, 64, 64, 60, 59};
    const double lengths[] = {1,   1,   2, 1, 1, 2, 1, 1, 1,   1,   1,
                              0.5, 0.5, 2, 1, 1, 1, 1, 1, 0.5, 0.5, 2};
    constexpr double kBeat = 0.3; // seconds
    std::vector<samplemedia::Note> notes;
    double at = 0;
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        notes.push_back({keys[i], at, lengths[i] * kBeat * 0.95, 90, 0});
        at += lengths[i] * kBeat;
    }
    return samplemedia::writeMidi(file, notes, 73);
}

struct Page {
    fs::path image, music, sound;
    std::string text; // UTF-8, CR LF between lines
};

// Stores the page as the editor's page store does: the fields, the copy of the
// media in the last stored row, the line count, then the continuation mark.
void store(core::PageTable& table, int p, const Page& page) {
    core::PageRecord& row = table[p];
    row.image = page.image.empty() ? "" : page.image.string();
    row.music = page.music.empty() ? "" : page.music.string();
    row.sound = page.sound.empty() ? "" : page.sound.string();
    row.text = page.text;
    core::PageRecord& last = table[core::kLastStoredRow];
    last.image = row.image;
    last.music = row.music;
    last.sound = row.sound;
    row.lineCount = core::countLines(row.text);
    core::markContinuation(table, p);
}

int fail(const std::string& what) {
    std::fprintf(stderr, "make_sample_album: %s\n", what.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_sample_album <folder> <viewer program>\n");
        return 2;
    }
    const fs::path folder = fs::absolute(argv[1]);
    const fs::path viewer = fs::absolute(argv[2]);
    const fs::path media = folder / "素材";
    std::error_code ec;
    fs::create_directories(media, ec);
    if (ec) return fail("cannot create " + media.string() + ": " + ec.message());

    const fs::path sea = media / "海.bmp";
    const fs::path mountain = media / "山.jpg";
    const fs::path tune = media / "さくら.mid";
    const fs::path bell = media / "鈴.wav";
    if (!seaPicture().save(QString::fromStdString(sea.string()), "BMP"))
        return fail("cannot write " + sea.string());
    if (!mountainPicture().save(QString::fromStdString(mountain.string()), "JPEG", 90))
        return fail("cannot write " + mountain.string());
    if (!writeTune(tune)) return fail("cannot write " + tune.string());
    if (!samplemedia::writeToneWav(bell, 880, 0.6, 44100, 1, 0.4))
        return fail("cannot write " + bell.string());

    const std::vector<Page> pages{
        {sea, tune, {}, "アルバムの見本です。\r\n「次」で次のページへ進みます。\r\n"},
        {mountain,
         tune,
         {},
         "曲は前のページから続いています。\r\n「音楽」の「停止」で止まります。"},
        {{}, {}, bell, "このページには音があります。\r\n「WAV」の「再生」で鳴ります。"},
        {{}, {}, {}, "おしまい。\r\n「次」で最初のページに戻ります。"},
    };
    core::PageTable table{};
    for (std::size_t i = 0; i < pages.size(); ++i)
        store(table, int(i) + 1, pages[i]);

    const albumbuild::BuildRequest request{table, int(pages.size()), folder, viewer};
    const std::vector<albumbuild::Problem> problems = albumbuild::checkBuild(request);
    for (const albumbuild::Problem& problem : problems)
        std::fprintf(stderr, "make_sample_album: %s\n", problem.message.c_str());
    if (!problems.empty()) return 1;
    const albumbuild::BuildResult result = albumbuild::runBuild(request, {});
    if (!result.ok) return fail(result.message);
    std::printf("%s\n", albumbuild::albumFolder(folder).string().c_str());
    return 0;
}
