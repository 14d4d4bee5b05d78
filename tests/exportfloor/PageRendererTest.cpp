// The page renderer draws what the album window shows, at the pixel ratio it is
// given, with the picture decoded for that many pixels.
#include "exportfloor/PageRenderer.h"
#include "tests/viewer/ViewerFixture.h"

#include <QPainter>
#include <cstdlib>
#include <gtest/gtest.h>

namespace exportfloor {
namespace {

// Stripes one pixel wide: they survive only a drawing at one picture pixel to
// one device pixel.
void writeStripes(const viewer::test::AlbumFolder& album, const std::string& name, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    ASSERT_TRUE(image.save(QString::fromStdString(album.sozai() + name), "PNG"));
}

// The mean difference between horizontal neighbours along a row.
double rowContrast(const QImage& image, int y, int x0, int x1) {
    double sum = 0;
    for (int x = x0; x < x1; ++x)
        sum += std::abs(qGray(image.pixel(x + 1, y)) - qGray(image.pixel(x, y)));
    return sum / (x1 - x0);
}

TEST(PageRenderer, DrawsAtTheRatioGivenWithThePictureDecodedForIt) {
    viewer::test::AlbumFolder album;
    // The frame is 233 x 201 window pixels: at twice that the picture fits it
    // exactly, one picture pixel to one image pixel.
    writeStripes(album, "1.png", QSize(466, 402));
    album.writeAlbum({{"1.png", "", "", {"あ"}}});
    const core::AlbumFolderRead read = core::readAlbumFolder(album.dir());
    PageRenderer renderer(read);
    ASSERT_EQ(read.read.pageCount, 1);
    EXPECT_TRUE(read.problem.empty());

    const QImage twice = renderer.render(1, 2);
    ASSERT_EQ(twice.size(), QSize(1060, 756));
    EXPECT_DOUBLE_EQ(twice.devicePixelRatio(), 1.0);
    // The frame starts at window pixel (24, 32).
    EXPECT_GT(rowContrast(twice, 64 + 200, 48 + 20, 48 + 440), 200);

    const QImage once = renderer.render(1, 1);
    ASSERT_EQ(once.size(), QSize(530, 378));
    // Drawn at one device pixel to a window pixel, the stripes merge to grey.
    EXPECT_LT(rowContrast(once, 32 + 100, 24 + 10, 24 + 220), 60);
}

TEST(PageRenderer, DrawsEachPageAsTheWindowShowsItWithTheNoticeForAMissingPicture) {
    viewer::test::AlbumFolder album;
    album.writePicture("1.png", QSize(400, 300), QColor(200, 30, 30));
    album.writeAlbum({{"1.png", "", "", {"一ページ目"}}, {"gone.jpg", "", "", {"二ページ目"}}});
    PageRenderer renderer(core::readAlbumFolder(album.dir()));
    const QImage first = renderer.render(1, 2);
    EXPECT_TRUE(renderer.pictureNotice().isEmpty());
    // The middle of the frame holds the picture's colour.
    EXPECT_EQ(first.pixelColor(48 + 233, 64 + 201), QColor(200, 30, 30));

    const QImage second = renderer.render(2, 2);
    EXPECT_EQ(renderer.pictureNotice(),
              QStringLiteral("画像ファイル「gone.jpg」を表示できません。"));
    EXPECT_NE(first, second);
    // Drawing a page again gives the same image: nothing of the last page stays.
    EXPECT_EQ(renderer.render(1, 2), first);
}

// The look the exports that set the page themselves read is the page the
// renderer draws: each place holds its own colour in the drawing, and the
// notice the renderer words for a name is the one its frame shows.
TEST(PageRenderer, GivesTheLookOfThePageItDraws) {
    viewer::test::AlbumFolder album;
    album.writeAlbum({{"gone.jpg", "", "", {""}}});
    PageRenderer renderer(core::readAlbumFolder(album.dir()));
    const PageLook look = renderer.look();
    const QImage page = renderer.render(1, 1);
    EXPECT_EQ(look.window, page.size());
    EXPECT_EQ(look.window, renderer.windowSize());
    const std::pair<QPoint, QColor> places[] = {
        {look.frame.place.topLeft() + QPoint(2, 2), look.colours.frameBack},
        {look.textArea.toRect().topLeft() + QPoint(2, 2), look.colours.textBack},
        {look.next.place.bottomRight() - QPoint(1, 1), look.colours.nextBack},
    };
    for (const auto& [at, colour] : places)
        EXPECT_EQ(page.pixelColor(at), colour) << at.x() << "," << at.y();
    EXPECT_NE(look.colours.frameBack, look.colours.textBack);
    // The notice stands inside the frame, the text area inside the text box.
    EXPECT_TRUE(QRect(QPoint(), look.frame.place.size()).contains(look.notice));
    EXPECT_TRUE(QRectF(look.text.place).contains(look.textArea));
    EXPECT_GT(look.lineHeight, 0);
    EXPECT_EQ(QString::fromStdString(renderer.noticeOf("gone.jpg")), renderer.pictureNotice());
    EXPECT_EQ(look.captions.next, QStringLiteral("次"));
    EXPECT_EQ(look.captions.wav, QStringLiteral("WAV"));
    // The text as the box holds it: its line ends as the box keeps them.
    EXPECT_EQ(renderer.heldText("一\r\n二"), "一\n二");
}

// The exports share only what the album holds: a picture linked from outside
// is not drawn, its pages show the notice, and one warning names it however
// many pages show it; a link within the album is drawn.
TEST(PageRenderer, RefusesAPictureLinkedFromOutsideTheAlbumWithOneWarning) {
    viewer::test::AlbumFolder album, elsewhere;
    elsewhere.writePicture("secret.png", QSize(400, 300), QColor(30, 30, 200));
    album.writePicture("2.png", QSize(400, 300), QColor(200, 30, 30));
    std::filesystem::create_symlink(elsewhere.sozai() + "secret.png", album.sozai() + "1.png");
    std::filesystem::create_symlink("2.png", album.sozai() + "3.png");
    album.writeAlbum(
        {{"1.png", "", "", {"一"}}, {"1.png", "", "", {"二"}}, {"3.png", "", "", {"三"}}});
    std::vector<std::string> warnings;
    PageRenderer renderer(core::readAlbumFolder(album.dir()),
                          [&](const std::string& w) { warnings.push_back(w); });
    for (int page : {1, 2, 1}) {
        renderer.prefetch(page, 2);
        const QImage drawn = renderer.render(page, 2);
        EXPECT_EQ(renderer.pictureNotice(),
                  QStringLiteral("画像ファイル「1.png」を表示できません。"));
        EXPECT_FALSE(renderer.pictureFile());
        EXPECT_NE(drawn.pixelColor(48 + 233, 64 + 201), QColor(30, 30, 200)) << page;
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("「1.png」"), std::string::npos) << warnings[0];

    const QImage third = renderer.render(3, 2);
    EXPECT_TRUE(renderer.pictureNotice().isEmpty());
    ASSERT_TRUE(renderer.pictureFile());
    EXPECT_EQ(renderer.pictureFile()->filename(), "3.png");
    EXPECT_EQ(third.pixelColor(48 + 233, 64 + 201), QColor(200, 30, 30));
    EXPECT_EQ(warnings.size(), 1u);
}

// The export reads the album itself: the folder it is given, not the current one.
TEST(PageRenderer, ReadsTheAlbumInTheFolderItIsGivenAndTellsAReadingProblem) {
    viewer::test::AlbumFolder album;
    album.writeAlbumBytes(viewer::test::albumBytes({{"", "", "", {"一"}}}) + "x.png\r\n");
    viewer::test::AlbumFolder elsewhere; // the current folder holds another album
    elsewhere.writeAlbum({{"", "", "", {"a"}}, {"", "", "", {"b"}}});
    viewer::test::CurrentDir cwd(elsewhere.dir());
    const core::AlbumFolderRead read = core::readAlbumFolder(album.dir());
    EXPECT_EQ(read.read.pageCount, 1);
    EXPECT_NE(read.problem.find("data.pgb"), std::string::npos);
    EXPECT_EQ(read.dir, album.albumDir());
    PageRenderer renderer(read);
    EXPECT_EQ(renderer.render(1, 1).size(), QSize(530, 378));
}

} // namespace
} // namespace exportfloor
