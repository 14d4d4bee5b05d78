// One album on its whole road, in one process: pages composed in the editor
// window (pictures of three formats, a tune carried on and then changed,
// Japanese text typed through the input method, a sound recorded on the real
// backend), the album built into the start folder, and the viewer started
// inside the album folder presenting every page as it was composed.
#include "albumbuild/AlbumBuild.h"
#include "samplemedia/GifFile.h"
#include "samplemedia/SampleSounds.h"
#include "tests/editor/EditorFixture.h"
#include "tests/support/DiskAudio.h"
#include "tests/support/Files.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/Cover.h"

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QPointer>
#include <fstream>
#include <iterator>
#include <set>

namespace endtoend {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using folvane::test::CapturedMessages;
using folvane::test::InDirectory;
using folvane::test::ScriptedDialog;
using viewer::test::doubleClick;

const QColor kRed(220, 0, 0);
const QColor kBlue(0, 0, 200);
const QColor kGreen(0, 160, 0);
const QColor kFrameGrey(64, 64, 64); // the viewer's empty frame
constexpr double kInputHz = 1000;    // the tone at the recording input
constexpr int kRate = 44100;

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
}

QString qs(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// The media a user has on disk before starting the editor.
struct Sources {
    explicit Sources(const fs::path& start) : dir(start / "素材 元") {
        fs::create_directories(dir);
        fs::create_directories(recording.parent_path());
    }
    fs::path dir;
    fs::path sea = dir / "海.bmp";                // 640 x 480
    fs::path sky = dir / "空 の写真.jpeg";        // 480 x 640
    fs::path forest = dir / "森.gif";             // 100 x 50
    fs::path spring = dir / "はる.mid";           // pages 1 and 2
    fs::path summer = dir / "なつ.mid";           // page 3
    fs::path bell = dir / "鐘.wav";               // page 4
    fs::path recording = dir / "録音" / "声.wav"; // page 2, recorded in the editor

    bool write() const {
        auto picture = [](QSize size, QColor colour) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(colour);
            return image;
        };
        using namespace samplemedia;
        using namespace testsupport;
        const int springKeys[] = {60, 64, 67, 72};
        const int summerKeys[] = {69, 67, 65, 64};
        return picture({640, 480}, kRed).save(qs(sea), "BMP") &&
               picture({480, 640}, kBlue).save(qs(sky), "JPEG") &&
               samplemedia::writeGif(qs(forest), picture({100, 50}, kGreen)) &&
               writeTestMidi(spring, springKeys, 2.0) && writeTestMidi(summer, summerKeys, 2.0) &&
               writeToneWav(bell, 660, 0.5);
    }
};

// The editor window, worked through its controls.
class EditorHands {
  public:
    EditorHands(folvane::Folvane& window, ScriptedDialog& dialog)
        : window_(window), dialog_(dialog) {}

    template <typename T = QWidget> T* control(const char* name) const {
        T* found = window_.findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void click(const char* button) const { control<QPushButton>(button)->click(); }
    // A browse button, with the file chosen in its dialog.
    void choose(const char* button, const fs::path& file) const {
        dialog_.answers.push_back(qs(file));
        click(button);
    }
    void doubleClickLabel(const char* label) const { doubleClick(control(label)); }
    // The page text as a Japanese user enters it: each line committed by the
    // input method, Return between lines.
    void typeText(const QString& text) const {
        folvane::TextBox* box = control<folvane::TextBox>("Text4");
        box->setFocus();
        const QStringList lines = text.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) QTest::keyClick(box, Qt::Key_Return);
            if (lines[i].isEmpty()) continue;
            QInputMethodEvent commit;
            commit.setCommitString(lines[i]);
            QCoreApplication::sendEvent(box, &commit);
        }
    }
    QString box(const char* name) const { return control<folvane::TextBox>(name)->text(); }
    QString title() const { return control<QLabel>("Label4")->text(); }

  private:
    folvane::Folvane& window_;
    ScriptedDialog& dialog_;
};

// What data.pgb must hold, byte for byte: CP932, CR LF after every line.
const std::string kAlbumFile =
    // Page 1: its own picture and tune, three lines (the last one empty).
    "1.bmp\r\n"
    "1.mid\r\n"
    "\r\n"
    "3\r\n"
    "\x8f\x74\x82\xcc\x8a\x43\r\n"             // 春の海
    "\x82\xd0\x82\xcb\x82\xe0\x82\xb7\x94\x67" // ひねもす波
    "\x81\x60\r\n"                             // ～, typed as 〜
    "\r\n"
    // Page 2: the tune of page 1 goes on; the recorded sound.
    "2jpeg\r\n"
    "true\r\n"
    "2.wav\r\n"
    "1\r\n"
    "\x93\xf1\x83\x79\x81\x5b\x83\x57\x96\xda\r\n" // 二ページ目
    // Page 3: another tune.
    "3.gif\r\n"
    "3.mid\r\n"
    "\r\n"
    "1\r\n"
    "\x8e\x4f\x83\x79\x81\x5b\x83\x57\r\n" // 三ページ
    // Page 4: no picture, no tune, a chosen sound.
    "\r\n"
    "\r\n"
    "4.wav\r\n"
    "1\r\n"
    "\x82\xa8\x82\xed\x82\xe8\r\n"; // おわり

// One page as the viewer must present it.
struct Shown {
    int page;
    QRect picture; // in the frame, pixels; empty for no picture
    QColor colour;
    QPoint margin; // a point of the frame the picture leaves free
    QString text;
    std::string sound; // the stored name, empty for none
};

TEST(EndToEnd, PagesComposedInTheEditorPlayInTheViewerAsComposed) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const fs::path start = fs::canonical(temp.path().toStdString());
    const Sources sources(start);
    ASSERT_TRUE(sources.write());
    fs::create_directory(start / "tool");
    fs::copy_file(fs::path(ALBUM_KIT_DIR) / "tool" / "album", start / "tool" / "album");
    fs::copy_file(fs::path(ALBUM_KIT_DIR) / "Beep.wav", start / "Beep.wav");
    ASSERT_TRUE(samplemedia::writeToneRaw(start / "in.raw", kInputHz, 30.0, kRate, 1, 0.5));

    // The editor, over the real backend on SDL's file-backed driver.
    {
        testsupport::DiskAudio disk(start / "out.raw", start / "in.raw", 2);
        const std::unique_ptr<media::MediaPort> sdl = media::makeSdlMedia();
        ScriptedDialog dialog;
        CapturedMessages messages;
        InDirectory in(start);
        folvane::Folvane editor({*sdl, dialog, messages, media::programDir()});
        bool ended = false;
        editor.setProgramEnd([&ended] { ended = true; });
        editor.show();
        const EditorHands hands(editor, dialog);

        hands.choose("Command1", sources.sea);
        hands.choose("Command2", sources.spring);
        hands.typeText(QStringLiteral("春の海\nひねもす波〜\n"));
        EXPECT_EQ(hands.box("Text4"), QStringLiteral("春の海\r\nひねもす波〜\r\n"));
        hands.click("Command9");

        ASSERT_EQ(hands.title(), QStringLiteral("2 ページ編集"));
        hands.choose("Command1", sources.sky);
        hands.doubleClickLabel("Label2"); // the tune of the page stored last
        EXPECT_EQ(hands.box("Text2"), qs(sources.spring));
        auto* record = hands.control<QPushButton>("Command8");
        dialog.answers.push_back(qs(sources.recording));
        record->click();
        ASSERT_EQ(record->text(), folvane::kStopSaveCaption);
        // About a second of the input, paced by the driver rather than the clock.
        ASSERT_TRUE(disk.waitForFrames(disk.framesWritten() + kRate, 30s));
        record->click();
        ASSERT_EQ(record->text(), folvane::kRecordCaption);
        EXPECT_EQ(hands.box("Text3"), qs(sources.recording));
        ASSERT_TRUE(fs::exists(sources.recording)) << "the recording was not saved";
        hands.typeText(QStringLiteral("二ページ目"));
        hands.click("Command9");

        ASSERT_EQ(hands.title(), QStringLiteral("3 ページ編集"));
        hands.choose("Command1", sources.forest);
        hands.choose("Command2", sources.summer);
        hands.typeText(QStringLiteral("三ページ"));
        hands.click("Command9");

        ASSERT_EQ(hands.title(), QStringLiteral("4 ページ編集"));
        hands.choose("Command3", sources.bell);
        hands.typeText(QStringLiteral("おわり"));
        hands.click("Command10");

        EXPECT_TRUE(ended) << "the build did not end the editor";
        EXPECT_TRUE(messages.messages.empty()) << messages.messages.front().toStdString();
        EXPECT_TRUE(messages.questions.empty());
    }

    // The album folder.
    const fs::path album = albumbuild::albumFolder(start);
    const fs::path sozai = album / "sozai";
    EXPECT_EQ(testsupport::readFile(album / "data.pgb"), kAlbumFile);
    const std::pair<const char*, fs::path> copies[] = {
        {"1.bmp", sources.sea},       {"1.mid", sources.spring}, {"2jpeg", sources.sky},
        {"2.wav", sources.recording}, {"3.gif", sources.forest}, {"3.mid", sources.summer},
        {"4.wav", sources.bell},
    };
    std::set<std::string> expectedNames;
    for (const auto& [name, source] : copies) {
        expectedNames.insert(name);
        EXPECT_EQ(testsupport::readFile(sozai / name), testsupport::readFile(source)) << name;
    }
    EXPECT_EQ(testsupport::namesIn(sozai), expectedNames);
    const fs::path viewerCopy = album / "ｱﾙﾊﾞﾑ";
    EXPECT_EQ(testsupport::readFile(viewerCopy), testsupport::readFile(start / "tool" / "album"));
    EXPECT_NE(fs::status(viewerCopy).permissions() & fs::perms::owner_exec, fs::perms::none);

    // The recorded sound holds the tone that came in, and not the beep before it.
    const auto wav = testsupport::readWav(sozai / "2.wav");
    ASSERT_TRUE(wav) << "2.wav is no WAV";
    const auto onset = testsupport::firstSoundFrame(wav->pcm, 0, 0.05);
    ASSERT_TRUE(onset) << "the recording is silent";
    EXPECT_GT(testsupport::toneLevel(wav->pcm, kInputHz, *onset, wav->pcm.rate / 10), 0.3);

    // The viewer, started inside the album folder.
    media::RecordingMedia viewerMedia;
    testsupport::CapturedMessages viewerMessages;
    const std::vector<QString>& said = viewerMessages.messages;
    testsupport::CurrentDir inAlbum(album);
    QPointer<viewer::表紙> cover =
        new viewer::表紙(viewer::ViewerContext{viewerMedia, viewerMessages});
    cover->show();
    doubleClick(cover, cover->rect().center());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(cover.isNull()) << "the cover stayed";
    QPointer<viewer::ALBUM> window;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<viewer::ALBUM*>(top)) window = found;
    ASSERT_FALSE(window.isNull()) << "no album window";
    ASSERT_TRUE(window->isVisible());

    const std::string albumDir = album.string() + "/";
    const std::string sozaiDir = albumDir + "sozai/";
    const std::string tune1 = viewer::test::openTune(sozaiDir, "1.mid");
    const std::string tune3 = viewer::test::openTune(sozaiDir, "3.mid");
    using viewer::test::kClose;
    using viewer::test::kPlay;
    using viewer::test::kSoundOff;
    using viewer::test::kStop;
    const Shown pages[] = {
        {1, {0, 13, 233, 175}, kRed, {116, 5}, QStringLiteral("春の海\nひねもす波～\n\n"), ""},
        {2, {41, 0, 151, 201}, kBlue, {20, 100}, QStringLiteral("二ページ目\n"), "2.wav"},
        {3, {0, 42, 233, 117}, kGreen, {116, 20}, QStringLiteral("三ページ\n"), ""},
        {4, {}, {}, {116, 100}, QStringLiteral("おわり\n"), "4.wav"},
        {1, {0, 13, 233, 175}, kRed, {116, 5}, QStringLiteral("春の海\nひねもす波～\n\n"), ""},
    };
    // What each arrival sends: the tune started on page 1, carried on over
    // page 2, replaced on page 3, stopped on page 4, and started anew after
    // the wrap; the sound stopped at every "次".
    const std::vector<std::string> arrivals[] = {
        {tune1, kPlay},
        {kSoundOff},
        {kSoundOff, kStop, kClose, tune3, kPlay},
        {kSoundOff, kStop, kClose},
        {kStop, kClose, kSoundOff, tune1, kPlay},
    };
    for (std::size_t i = 0; i < std::size(pages); ++i) {
        const Shown& page = pages[i];
        SCOPED_TRACE("arrival " + std::to_string(i + 1) + ", page " + std::to_string(page.page));
        if (i > 0) QTest::mouseClick(window->Label4, Qt::LeftButton);
        QCoreApplication::processEvents(); // the next picture's decode starts here
        EXPECT_EQ(window->state().curPage, page.page);
        EXPECT_EQ(viewerMedia.take(), arrivals[i]);
        EXPECT_EQ(window->Text1->toPlainText(), page.text);

        const QImage shot = window->grab().toImage();
        auto frameAt = [&](QPoint p) { return shot.pixelColor(window->Frame1->mapTo(window, p)); };
        if (page.picture.isEmpty()) {
            EXPECT_FALSE(window->Image1->isVisibleTo(window));
        } else {
            EXPECT_TRUE(window->Image1->isVisibleTo(window));
            EXPECT_EQ(window->Image1->geometry(), page.picture);
            EXPECT_TRUE(near(frameAt(page.picture.center()), page.colour))
                << frameAt(page.picture.center()).name().toStdString();
        }
        EXPECT_TRUE(near(frameAt(page.margin), kFrameGrey));
        EXPECT_FALSE(window->pictureNotice()->isVisibleTo(window));

        // The WAV row's "再生" plays the page's sound from "sozai".
        window->Command3->click();
        EXPECT_EQ(viewerMedia.take(),
                  std::vector<std::string>{viewer::test::soundOn(sozaiDir + page.sound)});
        if (!page.sound.empty()) {
            EXPECT_TRUE(fs::is_regular_file(sozaiDir + page.sound));
        }
    }
    EXPECT_TRUE(said.empty()) << said.front().toStdString();

    window->close();
    EXPECT_EQ(viewerMedia.take(), (std::vector<std::string>{kStop, kClose, kSoundOff}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

} // namespace
} // namespace endtoend
