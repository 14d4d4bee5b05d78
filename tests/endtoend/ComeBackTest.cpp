// An album built, opened again in the editor, changed on one page and built
// again, then shown by the viewer: the one change, and everything else as before.
#include "albumbuild/AlbumBuild.h"
#include "core/Cp932.h"
#include "samplemedia/SamplePhotos.h"
#include "samplemedia/SamplePictures.h"
#include "tests/editor/EditorFixture.h"
#include "tests/support/Files.h"
#include "tests/support/Pictures.h"
#include "tests/viewer/ViewerFixture.h"

#include <QImage>
#include <sys/stat.h>

namespace endtoend {
namespace {

namespace fs = std::filesystem;
using folvane::test::CapturedMessages;
using folvane::test::InDirectory;
using folvane::test::ScriptedDialog;

// fromStdString reads the path bytes as UTF-8, which the Japanese file names rely on.
QString qs(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// One run of the editor in the start folder, through its controls.
class EditorRun {
  public:
    // askAnswers supplies the reply to the editor's one start-up question, whether to open the
    // existing album. The member order matters: in_ is built before the window and destroyed after
    // it, so the editor lives wholly inside the start folder.
    explicit EditorRun(const fs::path& start, bool openAlbum) : in_(start) {
        messages.askAnswers = {openAlbum};
        window_ = std::make_unique<folvane::Folvane>(
            folvane::FolvaneContext{media_, dialog, messages, media::programDir()});
        // The build at Command10 ends the program through this callback, and the tests check ended
        // afterwards.
        window_->setProgramEnd([this] { ended = true; });
        window_->show();
    }
    // findChild returns nullptr for an unknown name, and neither type() nor click() checks for
    // that.
    folvane::TextBox* box(const char* name) const {
        return window_->findChild<folvane::TextBox*>(QString::fromUtf8(name));
    }
    void type(const char* name, const QString& text) const { box(name)->setPlainText(text); }
    void click(const char* name) const {
        window_->findChild<QPushButton*>(QString::fromUtf8(name))->click();
    }
    int page() const { return window_->state().curPage; }

    ScriptedDialog dialog;
    CapturedMessages messages;
    bool ended = false;

  private:
    InDirectory in_;
    media::RecordingMedia media_;
    std::unique_ptr<folvane::Folvane> window_;
};

TEST(EndToEnd, AnAlbumOpenedAgainComesBackWithTheOneChange) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const fs::path start = fs::canonical(temp.path().toStdString());
    const fs::path sources = start / "素材";
    fs::create_directories(sources);
    fs::create_directory(start / "tool");
    fs::copy_file(fs::path(ALBUM_KIT_DIR) / "tool" / "album", start / "tool" / "album");
    QImage sea(64, 48, QImage::Format_RGB32);
    sea.fill(Qt::blue);
    ASSERT_TRUE(sea.save(qs(sources / "海.bmp"), "BMP"));
    testsupport::writeFile(sources / "春.mid", "MThd tune");
    testsupport::writeFile(sources / "鐘.wav", "RIFF sound");

    {
        // The block destroys the editor and restores the working directory before the album folder
        // is read.
        EditorRun first(start, false);
        first.type("Text1", qs(sources / "海.bmp"));
        first.type("Text2", qs(sources / "春.mid"));
        first.type("Text4", QStringLiteral("春の海\n"));
        first.click("Command9");
        first.type("Text2", qs(sources / "春.mid"));
        first.type("Text4", QStringLiteral("二ページ目"));
        first.click("Command9");
        first.type("Text3", qs(sources / "鐘.wav"));
        first.type("Text4", QStringLiteral("おわり"));
        first.click("Command10");
        ASSERT_TRUE(first.ended);
    }
    const fs::path album = albumbuild::albumFolder(start);
    const std::string built = testsupport::readFile(album / "data.pgb");
    const std::set<std::string> media = testsupport::namesIn(album / "sozai");
    // Only three files are stored. Page 2's tune, the same file as page 1's, gets none of its own,
    // and 295 shows it coming back as "true".
    EXPECT_EQ(media, (std::set<std::string>{"1.bmp", "1.mid", "3.wav"}));

    {
        EditorRun again(start, true);
        ASSERT_EQ(again.messages.asked.size(), 1u);
        EXPECT_EQ(again.box("Text1")->text(), qs(album / "sozai" / "1.bmp"));
        again.click("Command9");
        EXPECT_EQ(again.box("Text2")->text(), QStringLiteral("true"));
        again.type("Text4", QStringLiteral("二ページ目を直した"));
        again.click("Command9");
        // Two Command9 clicks from page 1 land on page 3, the last page written in the first run.
        ASSERT_EQ(again.page(), 3); // the last page
        again.click("Command10");
        EXPECT_TRUE(again.ended);
        EXPECT_TRUE(again.messages.messages.empty());
        EXPECT_TRUE(again.messages.questions.empty());
    }
    // The expected bytes are the first build with only page 2's CP932 text line, CR LF included,
    // swapped for the new line.
    std::string expected = built;
    const std::string before = core::encodeCp932("二ページ目").bytes + "\r\n";
    expected.replace(expected.find(before), before.size(),
                     core::encodeCp932("二ページ目を直した").bytes + "\r\n");
    EXPECT_EQ(testsupport::readFile(album / "data.pgb"), expected);
    EXPECT_EQ(testsupport::namesIn(album / "sozai"), media);

    // On the first page the viewer opens and plays 1.mid; going to page 2 sends only the
    // sound-off, because the tune carries over.
    viewer::test::ViewerRun run(album);
    using viewer::test::kSoundOff;
    EXPECT_EQ(run.take(),
              (std::vector<std::string>{viewer::test::openTune(album.string() + "/sozai/", "1.mid"),
                                        viewer::test::kPlay}));
    EXPECT_TRUE(run.album().Image1->isVisibleTo(&run.album()));
    run.clickNext();
    EXPECT_EQ(run.album().Text1->toPlainText(), QStringLiteral("二ページ目を直した\n"));
    EXPECT_EQ(run.take(), std::vector<std::string>{kSoundOff}); // the tune goes on
    run.clickNext();
    EXPECT_EQ(run.album().Text1->toPlainText(), QStringLiteral("おわり\n"));
    EXPECT_TRUE(run.messages.empty());
}

} // namespace
// A phone's HEIC photo, stored turned, becomes the album's upright JPEG; the
// viewer shows it; the editor reopens the album on that JPEG, and building
// again unchanged writes it anew no more.
TEST(EndToEnd, APhonePhotoGoesIntoTheAlbumAsAnUprightJpegAndComesBackAsIt) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const fs::path start = fs::canonical(temp.path().toStdString());
    fs::create_directory(start / "tool");
    fs::copy_file(fs::path(ALBUM_KIT_DIR) / "tool" / "album", start / "tool" / "album");
    const fs::path photo = start / "IMG_0412.HEIC";
    ASSERT_TRUE(
        samplemedia::writeHeif(photo, samplemedia::halvesPicture({320, 160}), {.orientation = 6}));
    {
        EditorRun first(start, false);
        // The scripted answer must be queued before Command1 is clicked, since the browse dialog
        // takes it at that point.
        first.dialog.answers = {qs(photo)};
        first.click("Command1");
        first.type("Text4", QStringLiteral("旅の写真"));
        first.click("Command10");
        ASSERT_TRUE(first.ended);
        EXPECT_TRUE(first.messages.messages.empty());
    }
    const fs::path album = albumbuild::albumFolder(start);
    const fs::path jpeg = album / "sozai" / "1.jpg";
    // The HEIC photo is stored only as 1.jpg, and the album data's first line names that JPEG.
    EXPECT_EQ(testsupport::namesIn(album / "sozai"), std::set<std::string>{"1.jpg"});
    EXPECT_TRUE(testsupport::readFile(album / "data.pgb").starts_with("1.jpg\r\n"));
    // Records the built JPEG's inode and time stamp so that 374 and 375 can show the second build
    // neither replaced nor rewrote it.
    struct stat built {};
    ASSERT_EQ(::stat(jpeg.c_str(), &built), 0);

    {
        viewer::test::ViewerRun run(album);
        ASSERT_TRUE(run.album().Image1->isVisibleTo(&run.album()));
        const QImage shown = run.album().Image1->grab().toImage();
        // The source picture is 320 by 160, wider than tall, so a taller-than-wide result shows
        // the orientation was applied.
        ASSERT_GT(shown.height(), shown.width()); // upright: taller than wide
        // Red in the upper quarter and blue in the lower quarter check which way the picture was
        // turned, not just that it was turned.
        EXPECT_TRUE(testsupport::near(shown.pixelColor(shown.width() / 2, shown.height() / 4),
                                      samplemedia::kRed));
        EXPECT_TRUE(testsupport::near(shown.pixelColor(shown.width() / 2, shown.height() * 3 / 4),
                                      samplemedia::kBlue));
        EXPECT_TRUE(run.messages.empty());
    }
    {
        EditorRun again(start, true);
        // Reopened, the picture box names the album's own JPEG, not the original HEIC.
        EXPECT_EQ(again.box("Text1")->text(), qs(jpeg));
        again.click("Command10");
        EXPECT_TRUE(again.ended);
        EXPECT_TRUE(again.messages.messages.empty());
    }
    struct stat rebuilt {};
    ASSERT_EQ(::stat(jpeg.c_str(), &rebuilt), 0);
    EXPECT_EQ(rebuilt.st_ino, built.st_ino);
    EXPECT_EQ(rebuilt.st_mtim.tv_nsec, built.st_mtim.tv_nsec);
}

} // namespace endtoend
