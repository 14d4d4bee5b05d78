// The album build button: what it builds, what it asks, and how every refusal
// or failure leaves the editor open with its pages and the old album intact.
#include "albumbuild/AlbumBuild.h"
#include "core/Cp932.h"
#include "tests/editor/EditorFixture.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace folvane::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testsupport::namesIn;
using testsupport::readFile;
using testsupport::writeFile;

// Lines as data.pgb holds them: CP932, CR LF after every line.
std::string albumLines(std::initializer_list<const char*> lines) {
    std::string bytes;
    for (const char* line : lines)
        bytes += core::encodeCp932(line).bytes + "\r\n";
    return bytes;
}

// Records every widget shown, by object name.
class ShowSpy : public QObject {
  public:
    // The filter is installed on the application, so it sees the Show event of every widget. The
    // destructor removes it, so later tests are not recorded.
    ShowSpy() { qApp->installEventFilter(this); }
    ~ShowSpy() override { qApp->removeEventFilter(this); }
    std::set<QString> shown;

  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show) shown.insert(object->objectName());
        // Returning false lets every event carry on to its widget unchanged.
        return false;
    }
};

class Build : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        fs::create_directory(root() / "tool");
        viewer = "#!/bin/sh\necho viewer\n";
        writeFile(root() / "tool" / "album", viewer);
        // The permission bits are added rather than replaced. The built copy is later expected to
        // keep the owner's execute bit.
        fs::permissions(root() / "tool" / "album", fs::perms::owner_all | fs::perms::group_exec,
                        fs::perm_options::add);
        fs::create_directory(root() / "media");
        watchEnd();
    }
    // Counts the ends instead of ending the test program.
    void watchEnd() {
        ended = 0;
        // The program-end hook is replaced, so a finished build raises ended instead of quitting
        // the test program.
        window->setProgramEnd([this] { ++ended; });
    }
    void reopen() {
        // open() makes a new window, so the end hook has to be set on it again.
        open();
        watchEnd();
    }
    // A media file of its own bytes.
    QString media(const std::string& name) {
        // u8path keeps Japanese file names in UTF-8. Each file holds "bytes of" plus its name, so
        // its copy in sozai can be traced back to the source.
        const fs::path file = root() / "media" / fs::u8path(name);
        writeFile(file, "bytes of " + name);
        return QString::fromStdString(file.string());
    }

    // The album folder sits under the test root. The viewer copy inside it has the same name (see
    // the copy path in EmptyPage3BuildsPages1And2AndEnds).
    fs::path album() const { return root() / fs::u8path("ｱﾙﾊﾞﾑ"); }
    fs::path sozai() const { return album() / "sozai"; }
    std::string albumFile() const { return readFile(album() / "data.pgb"); }
    std::string sozaiFile(const char* name) const { return readFile(sozai() / name); }
    void expectTitle(int page) const {
        EXPECT_EQ(state().curPage, page);
        // The title must agree with curPage, for example "2 ページ編集" when page 2 is shown.
        EXPECT_EQ(label("Label4")->text(), QString::number(page) + QStringLiteral(" ページ編集"));
    }

    std::string viewer;
    int ended = 0;
};

// Building from an empty first page is a no-op: no files, no message, no question, and no end.
TEST_F(Build, EmptyPage1BuildsNothingAndStaysOnPage1) {
    build();
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(fs::exists(album() / "data.pgb"));
    EXPECT_TRUE(namesIn(sozai()).empty());
    expectTitle(1);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(messages.questions.empty());
}

TEST_F(Build, EmptyPage3BuildsPages1And2AndEnds) {
    fill(media("海.jpg"), "", "", QStringLiteral("夏\n海"));
    next();
    fill("", media("曲.mid"), media("音.wav"), "");
    next();
    calls();
    build();

    EXPECT_EQ(ended, 1);
    // Media are stored under the page number plus the original extension. The fourth line of each
    // page is its number of text lines: "夏\n海" gives 2, and empty text still gives 1 with one
    // empty line.
    EXPECT_EQ(albumFile(), albumLines({"1.jpg", "", "", "2", "夏", "海", //
                                       "", "2.mid", "2.wav", "1", ""}));
    EXPECT_EQ(namesIn(sozai()), (std::set<std::string>{"1.jpg", "2.mid", "2.wav"}));
    EXPECT_EQ(sozaiFile("1.jpg"), "bytes of 海.jpg");
    EXPECT_EQ(sozaiFile("2.wav"), "bytes of 音.wav");
    const fs::path copy = album() / fs::u8path("ｱﾙﾊﾞﾑ");
    EXPECT_EQ(readFile(copy), viewer);
    EXPECT_NE(fs::status(copy).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_TRUE(calls().empty()); // ends without the unload handler
    EXPECT_TRUE(messages.messages.empty());
}

// Pages 1 to 5 get text, then page 6 is shown empty. Going back four times lands on page 2, so a
// build would keep pages 1 and 2 and drop pages 3 to 5.
TEST_F(Build, PagesStoredAfterTheShownOneAreNamedBeforeTheyAreDropped) {
    for (int page = 1; page <= 5; ++page) {
        type("Text4", QStringLiteral("p") + QString::number(page));
        next();
    }
    // Page 6 is shown empty; go back to page 2.
    for (int i = 0; i < 4; ++i)
        back();
    expectTitle(2);
    const core::PageTable before = state().table;

    // The single answer false stands for Cancel on the question the build asks.
    messages.answers = {false};
    build();
    ASSERT_EQ(messages.questions.size(), 1u);
    EXPECT_TRUE(messages.questions[0].contains(QStringLiteral("1～2 ページ")));
    // Page 6 was stored empty on the way back: nothing of it would be lost.
    EXPECT_TRUE(messages.questions[0].contains(QStringLiteral("保存してある 3～5 ページ")));
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(fs::exists(album() / "data.pgb"));
    EXPECT_EQ(state().table, before); // Cancel changes nothing
    expectTitle(2);

    messages.answers = {true};
    build();
    EXPECT_EQ(ended, 1);
    // Page 2's tune field reads "true" when its tune is the same as page 1's. Here both are empty.
    EXPECT_EQ(albumFile(), albumLines({"", "", "", "1", "p1", "", "true", "", "1", "p2"}));
}

TEST_F(Build, NoQuestionWhenOnlyEmptyPagesFollow) {
    type("Text4", QStringLiteral("p1"));
    next();
    // Going back stores page 2 as empty. Only empty pages follow the shown one, so nothing worth
    // asking about would be lost.
    back(); // page 2 is stored, empty
    build();
    EXPECT_TRUE(messages.questions.empty());
    EXPECT_EQ(ended, 1);
}

TEST_F(Build, ContinuedTuneIsNotCopiedAgain) {
    const QString tune = media("a.mid");
    fill("", tune, "", "a");
    next();
    fill("", tune, "", "b");
    build();
    EXPECT_EQ(ended, 1);
    // The same tune path on two pages is copied once, as 1.mid. Page 2 then carries "true" in its
    // tune field instead of a file name.
    EXPECT_EQ(namesIn(sozai()), std::set<std::string>{"1.mid"});
    EXPECT_EQ(albumFile(), albumLines({"", "1.mid", "", "1", "a", "", "true", "", "1", "b"}));
}

TEST_F(Build, TextOnlyPageCopiesNothing) {
    type("Text4", QStringLiteral("only\n"));
    build();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(namesIn(sozai()).empty());
    EXPECT_EQ(albumFile(), albumLines({"", "", "", "2", "only", ""}));
}

TEST_F(Build, JpegPictureIsStoredWithoutItsDot) {
    fill(media("photo.jpeg"), "", "", "");
    build();
    // A .jpeg picture is stored as "1jpeg", with no dot, and data.pgb names it the same way.
    EXPECT_EQ(namesIn(sozai()), std::set<std::string>{"1jpeg"});
    EXPECT_EQ(albumFile(), albumLines({"1jpeg", "", "", "1", ""}));
}

// A one-page second build rewrites data.pgb and 1.bmp. It leaves 2.bmp from the first build in
// sozai and replaces the viewer copy with the new script.
TEST_F(Build, SecondBuildReplacesWhatItNamesAndKeepsTheRest) {
    fill(media("a.bmp"), "", "", "first");
    next();
    fill(media("b.bmp"), "", "", "first 2");
    build();
    ASSERT_EQ(ended, 1);

    // The editor runs again in the same folder.
    viewer = "#!/bin/sh\necho viewer 2\n";
    writeFile(root() / "tool" / "album", viewer);
    reopen();
    fill(media("c.bmp"), "", "", "second");
    build();
    ASSERT_EQ(ended, 1);
    EXPECT_EQ(albumFile(), albumLines({"1.bmp", "", "", "1", "second"}));
    EXPECT_EQ(namesIn(sozai()), (std::set<std::string>{"1.bmp", "2.bmp"}));
    EXPECT_EQ(sozaiFile("1.bmp"), "bytes of c.bmp");
    EXPECT_EQ(sozaiFile("2.bmp"), "bytes of b.bmp");
    EXPECT_EQ(readFile(album() / fs::u8path("ｱﾙﾊﾞﾑ")), viewer);
}

TEST_F(Build, AlbumGoesUnderTheStartFolderWhateverIsCurrentLater) {
    type("Text4", QStringLiteral("x"));
    const fs::path elsewhere = root() / "elsewhere";
    fs::create_directory(elsewhere);
    // InDirectory changes the working directory for the rest of the test. The album must still
    // land under the root the editor started in.
    InDirectory moved(elsewhere);
    build();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(fs::exists(album() / "data.pgb"));
    EXPECT_FALSE(fs::exists(elsewhere / fs::u8path("ｱﾙﾊﾞﾑ")));
}

// Writes what it is told to save, as a recording device would.
class SavingMedia : public media::RecordingMedia {
  public:
    media::Result mciSendString(std::string_view command) override {
        constexpr std::string_view save = "save roku ";
        // On "save roku <path>" a file holding "recorded" is written at that path, so the saved
        // recording really exists for the build's checks.
        if (command.starts_with(save)) writeFile(fs::path(command.substr(save.size())), "recorded");
        return RecordingMedia::mciSendString(command);
    }
};

TEST_F(Build, RunningRecordingIsSavedToItsOwnNameBeforeAnyCheck) {
    SavingMedia saving;
    window =
        std::make_unique<Folvane>(FolvaneContext{saving, dialog, messages, media::programDir()});
    window->show();
    watchEnd();
    const fs::path recorded = root() / "media" / "new.wav";
    dialog.answers = {QString::fromStdString(recorded.string())};
    click("Command8");
    type("Text4", QStringLiteral("with a new sound"));
    // The calls made while starting the recording are cleared, so the expectation below sees only
    // what the build sends.
    saving.clear();

    build();
    // Without the save first, the check would find no file for page 1's sound.
    EXPECT_EQ(saving.calls(), (std::vector<std::string>{
                                  "stop roku", "save roku " + recorded.string(), "close roku"}));
    EXPECT_EQ(button("Command8")->text(), kRecordCaption);
    EXPECT_EQ(messages.messages, std::vector<QString>{});
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(sozaiFile("1.wav"), "recorded");
}

// A fixture that first builds an album from old.bmp and records its data.pgb and sozai names, then
// reopens the editor so each test can try a build that must fail.
class BuildRefused : public Build {
  protected:
    // An album built before, which a refused or failed build must leave alone.
    void SetUp() override {
        Build::SetUp();
        fill(media("old.bmp"), "", "", "old album");
        build();
        ASSERT_EQ(ended, 1);
        oldAlbum = albumFile();
        oldSozai = namesIn(sozai());
        reopen();
    }
    void expectOldAlbumIntact() const {
        EXPECT_EQ(albumFile(), oldAlbum);
        // The album folder must hold only these three entries afterwards, with nothing
        // half-written beside them.
        EXPECT_EQ(namesIn(album()), (std::set<std::string>{"data.pgb", "sozai", "ｱﾙﾊﾞﾑ"}));
    }
    std::string oldAlbum;
    std::set<std::string> oldSozai;
};

TEST_F(BuildRefused, ProblemsAreListedOnceAndTheDroppedPageComesBack) {
    // Page 1 names a picture that does not exist, and page 2's text holds an emoji that CP932
    // cannot encode. Both problems must appear in one message.
    fill("/no/such/picture.bmp", "", "", "page one");
    next();
    fill("", "", "", QStringLiteral("絵文字 😀 は書けない"));
    next();
    expectTitle(3); // shown empty: the build drops it

    build();
    EXPECT_EQ(ended, 0);
    ASSERT_EQ(messages.messages.size(), 1u);
    const QString& message = messages.messages[0];
    EXPECT_TRUE(message.contains(QStringLiteral("1 ページ"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("/no/such/picture.bmp")));
    EXPECT_TRUE(message.contains(QStringLiteral("2 ページ"))) << message.toStdString();
    expectOldAlbumIntact();
    EXPECT_EQ(namesIn(sozai()), oldSozai);
    expectTitle(3);

    // Back from the restored page 3 stores page 3, not the empty boxes over page 2.
    back();
    expectTitle(2);
    EXPECT_EQ(state().table[2].text, "絵文字 😀 は書けない");
    EXPECT_EQ(text("Text4"), QStringLiteral("絵文字 😀 は書けない"));
}

TEST_F(BuildRefused, MediaThatWouldShareAStoredNameAreNamedAndNothingIsWritten) {
    // A recording saved as voice.gif beside a .gif picture: both would be 1.gif.
    const QString picture = media("photo.gif");
    const QString sound = media("voice.gif");
    // A picture and a sound on one page that both end in .gif would both become 1.gif in sozai.
    // The message names both source paths and the shared name.
    fill(picture, "", sound, "x");
    build();
    EXPECT_EQ(ended, 0);
    ASSERT_EQ(messages.messages.size(), 1u);
    const QString& message = messages.messages[0];
    for (const QString& part : {picture, sound, QStringLiteral("「1.gif」")})
        EXPECT_TRUE(message.contains(part)) << message.toStdString();
    expectOldAlbumIntact();
    EXPECT_EQ(namesIn(sozai()), oldSozai);
    expectTitle(1);
}

TEST_F(BuildRefused, MissingViewerProgramIsNamed) {
    // Without tool/album there is nothing to copy as the viewer, and the message gives that path.
    fs::remove(root() / "tool" / "album");
    type("Text4", QStringLiteral("x"));
    build();
    EXPECT_EQ(ended, 0);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].contains(QStringLiteral("tool/album")));
    expectOldAlbumIntact();
    expectTitle(1);
}

TEST_F(BuildRefused, FailureDuringTheBuildNamesTheFileAndKeepsEveryPage) {
    fill(media("one.bmp"), "", "", "1");
    next();
    const QString second = media("two.bmp");
    fill(second, "", "", "2");
    next();
    // Page 2's picture disappears while page 1's is being copied.
    window->setBuildRunner(
        [second](const albumbuild::BuildRequest& request, const albumbuild::Progress& progress) {
            bool removed = false;
            return albumbuild::runBuild(request, [&](const fs::path& copying) {
                // removed becomes true only once the removal succeeds, so later reports leave the
                // file system alone.
                if (!removed) removed = fs::remove(second.toStdString());
                progress(copying);
            });
        });
    const core::PageTable before = state().table;

    build();
    EXPECT_EQ(ended, 0);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].contains(second)) << messages.messages[0].toStdString();
    expectOldAlbumIntact();
    // A file copied before the failure stays in sozai, while data.pgb still holds the old album.
    EXPECT_EQ(sozaiFile("1.bmp"), "bytes of one.bmp"); // copied before the failure, kept
    expectTitle(3);
    EXPECT_EQ(state().table, before);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(BuildRefused, LongBuildShowsProgressRefusesClosingAndRunsToItsEnd) {
    type("Text4", QStringLiteral("x"));
    const fs::path copying = root() / "media" / "slow.bmp";
    // This runner reports one file, holds the build for two seconds, then returns a failure, so
    // the progress dialog has time to appear.
    window->setBuildRunner(
        [copying](const albumbuild::BuildRequest&, const albumbuild::Progress& progress) {
            progress(copying);
            std::this_thread::sleep_for(2000ms);
            return albumbuild::BuildResult{false, copying.string(), "書き込めません"};
        });
    struct Seen {
        bool visible = false;
        QString file;
        int buttons = -1;
        bool windowStillOpen = false;
    } seen;
    // At 900 ms the build is still running. The timer firing then shows that build() keeps the
    // event loop going while it waits.
    QTimer::singleShot(900ms, window.get(), [&] {
        auto* progress = window->findChild<QDialog*>(QStringLiteral("buildProgress"));
        if (!progress) return;
        seen.visible = progress->isVisible();
        seen.file = progress->findChild<QLabel*>(QStringLiteral("copying"))->text();
        seen.buttons = int(progress->findChildren<QPushButton*>().size());
        // Both close attempts must be refused while the build runs. windowStillOpen records that
        // the window and the progress dialog both survived.
        progress->close();
        window->close();
        seen.windowStillOpen = window->isVisible() && progress->isVisible();
    });

    build();
    EXPECT_TRUE(seen.visible);
    EXPECT_EQ(seen.file, QString::fromStdString(copying.string()));
    EXPECT_EQ(seen.buttons, 0);
    EXPECT_TRUE(seen.windowStillOpen);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(messages.messages.size(), 1u);
    // Once the build returns, the progress dialog is gone and only the failure message remains.
    EXPECT_EQ(window->findChild<QDialog*>(QStringLiteral("buildProgress")), nullptr);
    EXPECT_TRUE(calls().empty()); // the refused close ran no unload handler
}

TEST_F(BuildRefused, ShortBuildShowsNoProgress) {
    // The spy records every widget shown during the build by object name, so a progress dialog
    // that flashed by would still be caught.
    ShowSpy spy;
    type("Text4", QStringLiteral("quick"));
    build();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(spy.shown.count(QStringLiteral("buildProgress")), 0u);
}

} // namespace
} // namespace folvane::test
