// Many photos at once: the order they were taken in, where their pages go, a
// folder dropped on the window, several files chosen in the real file dialog,
// the tune carried across them, the draft that keeps them, and the undo that
// takes them back out.
#include "editor/PhotoImport.h"
#include "core/Draft.h"
#include "editor/DraftStore.h"
#include "editor/PageList.h"
#include "photos/Photo.h"
#include "samplemedia/SamplePhotos.h"
#include "samplemedia/SamplePictures.h"
#include "tests/editor/EditorFixture.h"
#include "tests/support/CraftedPhotos.h"
#include "tests/support/PngChunks.h"
#include "tests/support/TakenTime.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <fcntl.h>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <new>
#include <sys/stat.h>

namespace folvane::test {
namespace {

namespace fs = std::filesystem;
using testsupport::namesIn;
using testsupport::readFile;
using testsupport::writeFile;
using testsupport::writeTakenTime;

// Nine hours ahead of UTC, no summer time: the local time of photos without an
// offset, for the life of the test.
struct InJapan : testsupport::InZone {
    InJapan() : InZone("JST-9") {}
};

// Runs answer on the modal dialog of type D once it is showing; fails when
// none shows within a minute.
template <typename D> void whenShown(std::function<void(D&)> answer) {
    auto* poll = new QTimer(qApp);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, tries, answer] {
        D* shown = qobject_cast<D*>(QApplication::activeModalWidget());
        // Without a window manager a dialog may show without becoming the
        // active modal widget: a visible one of that kind is the one.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (!shown && top->isVisible()) shown = qobject_cast<D*>(top);
        if (shown) {
            poll->deleteLater();
            poll->stop();
            answer(*shown);
            // An answer the dialog does not take leaves it standing: it is
            // closed after a minute so the failure never hangs the suite.
            QTimer::singleShot(60'000, qApp, [left = QPointer<D>(shown)] {
                if (!left || !left->isVisible()) return;
                ADD_FAILURE() << "the dialog did not take its answer";
                static_cast<QDialog*>(left.data())->reject();
            });
        } else if (++*tries > 6000) {
            // A dialog slow to show on a loaded machine is waited for a minute;
            // whatever modal stands then is closed, so a failure never hangs.
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "no dialog showed";
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                other->reject();
        }
    });
    poll->start(10);
}

class PhotoImport : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        fs::create_directory(root() / "tool");
        writeFile(root() / "tool" / "album", "#!/bin/sh\n");
        fs::create_directory(root() / "photos");
        window->setProgramEnd([this] { ++ended; });
    }
    // A small JPEG taken at the time given; without one it has none.
    QString photo(const std::string& name, const std::string& taken = {},
                  const std::string& offset = {}, const std::string& subSec = {},
                  const fs::path& folder = {}) const {
        const fs::path file = (folder.empty() ? root() / "photos" : folder) / fs::u8path(name);
        EXPECT_TRUE(samplemedia::halvesPicture({32, 24}).save(file.c_str(), "JPEG"));
        if (!taken.empty()) {
            EXPECT_TRUE(writeTakenTime(file, taken, offset, subSec));
        }
        return QString::fromStdString(file.string());
    }
    static void setModified(const QString& file, std::int64_t seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.toStdString().c_str(), times, 0), 0);
    }
    // The picture file names of pages 1 to the last stored, "" for none.
    std::vector<std::string> pictures() const {
        std::vector<std::string> names;
        int last = 0;
        for (int p = 1; p <= core::kMaxEditorPage; ++p)
            if (!(state().table[p] == core::PageRecord{})) last = p;
        for (int p = 1; p <= last; ++p)
            names.push_back(fs::u8path(state().table[p].image).filename().string());
        return names;
    }
    // Dropped where the window has no box, as from a file manager.
    bool dropOnWindow(const QStringList& paths, QWidget* on = nullptr) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        QWidget* target = on ? on : window.get();
        const QPoint at = on ? on->rect().center() : QPoint(5, 5);
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        EXPECT_EQ(drop.dropAction(), Qt::CopyAction) << "the user's files would be moved away";
        QApplication::processEvents(); // the import runs after the drop
        return drop.isAccepted();
    }
    void store(const QString& image, const QString& music, const QString& textOfPage) {
        fill(image, music, "", textOfPage);
        next();
    }
    fs::path album() const { return root() / fs::u8path("ｱﾙﾊﾞﾑ"); }

    InJapan zone;
    int ended = 0;
};

TEST_F(PhotoImport, PhotosComeInTheOrderTheyWereTakenOnOneTimeline) {
    // In UTC: 00:30, 00:45, 01:00, 01:00.5, 05:00 (twice), 05:00 by its file.
    const QString noOffset = photo("DSC_9.jpg", "2024:05:03 09:30:00"); // local: 00:30 UTC
    const QString byFile = photo("scan.jpg");
    setModified(byFile, 1714696200 + 15 * 60); // 00:45 UTC, 2024-05-03
    const QString tokyo = photo("b.jpg", "2024:05:03 10:00:00", "+09:00");
    const QString paris = photo("a.jpg", "2024:05:03 03:00:00", "+02:00", "5");
    const QString ten = photo("IMG_10.jpg", "2024:05:03 05:00:00", "+00:00");
    const QString two = photo("IMG_2.jpg", "2024:05:03 14:00:00", "+09:00");
    const QString later = photo("IMG_1.jpg", "2024:05:03 05:00:00", "+00:00", "1");
    const QString sameTwice = photo("IMG_02.jpg", "2024:05:03 05:00:00", "+00:00");
    const std::atomic<bool> stop = false;
    const GatheredPhotos gathered = gatherPhotos(
        {QString::fromStdString((root() / "photos").string())}, [](const QString&) { return true; },
        {}, stop);
    std::vector<QString> order;
    for (const TakenPhoto& taken : gathered.photos)
        order.push_back(taken.file);
    EXPECT_EQ(order,
              (std::vector<QString>{noOffset, byFile, tokyo, paris, two, sameTwice, ten, later}));
    EXPECT_TRUE(gathered.notPictures.isEmpty());
    EXPECT_TRUE(gathered.unreadable.isEmpty());
}

TEST(NaturalOrder, DigitsCompareAsNumbers) {
    const struct {
        const char* a;
        const char* b;
    } ordered[] = {
        {"IMG_2.jpg", "IMG_10.jpg"}, {"IMG_9.jpg", "IMG_10.jpg"}, {"img_1.jpg", "IMG_2.jpg"},
        {"a.jpg", "a1.jpg"},         {"x2y.jpg", "x10y.jpg"},     {"IMG_2.jpg", "IMG_02.jpg"},
        {"IMG_02.jpg", "IMG_3.jpg"}, {"DSC.jpg", "IMG.jpg"},
    };
    for (const auto& c : ordered) {
        SCOPED_TRACE(std::string(c.a) + " < " + c.b);
        EXPECT_TRUE(naturalLess(QString::fromUtf8(c.a), QString::fromUtf8(c.b)));
        EXPECT_FALSE(naturalLess(QString::fromUtf8(c.b), QString::fromUtf8(c.a)));
    }
    EXPECT_FALSE(naturalLess(QStringLiteral("IMG_1.jpg"), QStringLiteral("IMG_1.jpg")));
}

TEST_F(PhotoImport, AFolderDroppedOnTheWindowGivesOnePagePerPhotoAndOneMessage) {
    const fs::path folder = root() / "photos";
    photo("c_first.jpg", "2024:05:03 08:00:00", "+09:00");
    photo("a_third.jpg", "2024:05:03 08:00:02", "+09:00");
    photo("b_second.jpg", "2024:05:03 08:00:01", "+09:00");
    writeFile(folder / "memo.txt", "not a picture");
    writeFile(folder / "broken.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10));
    fs::create_directory(folder / "more");
    photo("inside.jpg", "2024:05:03 07:00:00", "+09:00", "", folder / "more");
    type("Text4", QStringLiteral("表紙"));

    EXPECT_TRUE(dropOnWindow({QString::fromStdString(folder.string())}));
    EXPECT_EQ(pictures(), (std::vector<std::string>{"c_first.jpg", "b_second.jpg", "a_third.jpg"}));
    EXPECT_EQ(state().table[1].text, "表紙"); // the first went onto the page shown
    EXPECT_EQ(state().curPage, 1);
    EXPECT_EQ(text("Text1"), QString::fromStdString(state().table[1].image));
    EXPECT_EQ(label("Label4")->text(), QStringLiteral("1 ページ編集"));
    ASSERT_EQ(messages.messages.size(), 1u);
    const QString said = messages.messages[0];
    EXPECT_TRUE(said.contains(QStringLiteral("画像ファイルではないファイル 1 個（memo.txt）")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("画像を表示できないファイル 1 個（broken.jpg）")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("フォルダの中のフォルダ 1 個（more）")))
        << said.toStdString();
    EXPECT_TRUE(calls().size() > 0); // the page shown was stored first: sounds stopped
}

// What the preview cannot show is named in the message, never placed: a PNG
// whose header is sound but whose pixels are missing or no zlib stream.
TEST_F(PhotoImport, APngThePreviewCannotShowIsNamedNotPlaced) {
    const fs::path folder = root() / "photos";
    photo("good.jpg", "2024:05:03 08:00:00", "+09:00");
    const std::string header =
        testsupport::kPngSignature +
        testsupport::pngChunk("IHDR", std::string("\0\0\0\x20\0\0\0\x18\x08\x02\0\0\0", 13));
    writeFile(folder / "garbled.png", header + testsupport::pngChunk("IDAT", "no zlib stream") +
                                          testsupport::pngChunk("IEND", ""));
    writeFile(folder / "no-pixels.png", header + testsupport::pngChunk("IEND", ""));
    for (const char* name : {"garbled.png", "no-pixels.png"}) {
        const photos::Picture shown = photos::decodeForBox(folder / name, {100, 100});
        ASSERT_FALSE(shown.ok()) << name;
    }
    EXPECT_TRUE(dropOnWindow({QString::fromStdString(folder.string())}));
    EXPECT_EQ(pictures(), (std::vector<std::string>{"good.jpg"}));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].contains(
        QStringLiteral("画像を表示できないファイル 2 個（garbled.png、no-pixels.png）")))
        << messages.messages[0].toStdString();
}

// A reading that throws, as running out of memory does, names its file in the
// one message; the others are placed and the window goes on. The crafted
// files whose EXIF claims 4 GB are read as the photos they are.
TEST_F(PhotoImport, AFileWhoseReadingFailsIsNamedAndNothingReachesTheWindow) {
    const QString good = photo("good.jpg", "2024:05:03 08:00:00", "+09:00");
    const QString bad = photo("bad.jpg", "2024:05:03 08:00:01", "+09:00");
    window->setPhotoReader([](const fs::path& file) {
        if (file.filename() == "bad.jpg") throw std::bad_alloc();
        return photos::readPhotoTime(file);
    });
    EXPECT_TRUE(dropOnWindow({good, bad}));
    EXPECT_EQ(pictures(), (std::vector<std::string>{"good.jpg"}));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(
        messages.messages[0].contains(QStringLiteral("画像を表示できないファイル 1 個（bad.jpg）")))
        << messages.messages[0].toStdString();

    window->setPhotoReader(photos::readPhotoTime);
    messages.messages.clear();
    writeFile(root() / "crafted.png", testsupport::craftedPng());
    writeFile(root() / "crafted.webp", testsupport::craftedWebp());
    EXPECT_TRUE(dropOnWindow({QString::fromStdString((root() / "crafted.png").string()),
                              QString::fromStdString((root() / "crafted.webp").string())}));
    EXPECT_EQ(pictures(), (std::vector<std::string>{"good.jpg", "crafted.webp"}));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].contains(QStringLiteral("crafted.png")));
}

// After 中止 the file being read is finished on the worker: until then the
// progress stays over the window, and a click on the window does nothing.
TEST_F(PhotoImport, AfterStopTheWindowTakesNoInputUntilTheReadingEnds) {
    type("Text4", QStringLiteral("一ページ目"));
    const QString slow = photo("slow.jpg", "2024:05:03 08:00:00", "+09:00");
    const QString other = photo("other.jpg", "2024:05:03 08:00:01", "+09:00");
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    window->setPhotoReader([released](const fs::path& file) {
        // A minute at most: a failure never holds the suite.
        if (file.filename() == "slow.jpg") released.wait_for(std::chrono::minutes(1));
        return photos::readPhotoTime(file);
    });
    const auto before = state().table;
    bool stopped = false;
    whenShown<ImportProgress>([&](ImportProgress& shown) {
        const std::unique_ptr<void, std::function<void(void*)>> releaseAtEnd(
            &release, [&](void*) { release.set_value(); });
        auto* stop = shown.findChild<QPushButton*>(QStringLiteral("stop"));
        ASSERT_NE(stop, nullptr);
        stop->click();
        EXPECT_TRUE(shown.isVisible()); // still reading slow.jpg
        QPushButton* next = button("Command9");
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          next->mapTo(window.get(), next->rect().center()));
        EXPECT_EQ(state().curPage, 1) << "次 was taken while the import still ran";
        stopped = true;
    });
    EXPECT_TRUE(dropOnWindow({slow, other}));
    EXPECT_TRUE(stopped);
    EXPECT_EQ(state().table, before); // cancelled: nothing added
    EXPECT_TRUE(messages.messages.empty());
    next(); // the window is the user's again
    EXPECT_EQ(state().curPage, 2);
}

TEST_F(PhotoImport, SeveralFilesDroppedOnABoxGoOnPagesAndOneStaysTheBoxs) {
    store("", "", QStringLiteral("one"));
    const QString late = photo("late.jpg", "2024:01:01 12:00:00", "+09:00");
    const QString early = photo("early.jpg", "2024:01:01 11:00:00", "+09:00");
    EXPECT_TRUE(dropOnWindow({late, early}, box("Text1")->viewport()));
    EXPECT_EQ(pictures(), (std::vector<std::string>{"", "early.jpg", "late.jpg"}));
    EXPECT_EQ(state().curPage, 2);
    EXPECT_TRUE(messages.messages.empty());
    // One picture on the window beside the boxes is refused as before.
    EXPECT_FALSE(dropOnWindow({late}));
}

// Passes run alone, but under ctest the real dialog is never answered and the
// run hangs; off until the cause is found.
TEST_F(PhotoImport, SeveralFilesChosenInTheRealFileDialog) {
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    FileDialog realDialog;
    window = std::make_unique<Folvane>(
        FolvaneContext{media, realDialog, messages, media::programDir(), draftFolder});
    window->show();
    const QString second = photo("IMG_10.jpg", "2024:02:02 10:00:00", "+09:00");
    const QString first = photo("IMG_2.jpg", "2024:02:02 10:00:00", "+09:00");
    const QString onlyOne = photo("only.jpg");
    // The names are typed as a user types them: choosing by the dialog's own
    // selection depends on its folder having been read in the background.
    const auto typeNames = [this](QFileDialog& shown, const QString& names) {
        EXPECT_EQ(shown.fileMode(), QFileDialog::ExistingFiles);
        shown.setDirectory(QString::fromStdString((root() / "photos").string()));
        auto* name = shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name) {
            ADD_FAILURE() << "the file dialog has no name field";
            static_cast<QDialog&>(shown).reject();
            return;
        }
        name->setText(names);
        static_cast<QDialog&>(shown).accept();
    };
    whenShown<QFileDialog>([&](QFileDialog& shown) {
        typeNames(shown, QStringLiteral("\"IMG_10.jpg\" \"IMG_2.jpg\""));
    });
    click("Command1");
    EXPECT_EQ(pictures(), (std::vector<std::string>{"IMG_2.jpg", "IMG_10.jpg"}));
    EXPECT_EQ(text("Text1"), first);
    EXPECT_EQ(state().table[2].image, second.toStdString());

    // One file chosen is the page's picture, as it always was.
    next();
    next();
    whenShown<QFileDialog>(
        [&](QFileDialog& shown) { typeNames(shown, QStringLiteral("only.jpg")); });
    click("Command1");
    EXPECT_EQ(text("Text1"), onlyOne);
    EXPECT_EQ(pictures(), (std::vector<std::string>{"IMG_2.jpg", "IMG_10.jpg"})); // not stored yet
}

TEST_F(PhotoImport, TheMenuTakesAFolderAndCarriesTheTuneOn) {
    const QString tune = QString::fromStdString((root() / "day.mid").string());
    writeFile(root() / "day.mid", "tune");
    store(photo("before.jpg", {}, {}, {}, root()), tune, QStringLiteral("the day"));
    back();
    photo("x1.jpg", "2024:03:03 10:00:00", "+09:00");
    photo("x2.jpg", "2024:03:03 10:00:05", "+09:00");
    whenShown<ImportDialog>([&](ImportDialog& shown) {
        auto* carry = shown.findChild<QCheckBox*>(QStringLiteral("carryTune"));
        ASSERT_NE(carry, nullptr);
        EXPECT_EQ(carry->text(), QStringLiteral("前のページの曲を続ける"));
        EXPECT_FALSE(carry->isChecked()); // off unless asked for
        carry->setChecked(true);
        shown.setChosen({QString::fromStdString((root() / "photos").string())});
        shown.accept();
    });
    act("importPhotos");
    EXPECT_EQ(pictures(), (std::vector<std::string>{"before.jpg", "x1.jpg", "x2.jpg", ""}));
    // The editor's own rule marks them: the viewer plays one tune across the set.
    EXPECT_EQ(state().table[2].music, "true");
    EXPECT_EQ(state().table[3].music, "true");
    EXPECT_EQ(state().curPage, 2);
}

TEST_F(PhotoImport, AfterATuneTheDropAsksAndLeavesTheTuneOffByDefault) {
    writeFile(root() / "day.mid", "tune");
    store(photo("before.jpg"), QString::fromStdString((root() / "day.mid").string()),
          QStringLiteral("the day"));
    back();
    const QString a = photo("a.jpg", "2024:03:03 10:00:00", "+09:00");
    const QString b = photo("b.jpg", "2024:03:03 10:00:01", "+09:00");
    bool asked = false;
    whenShown<CarryTuneQuestion>([&](CarryTuneQuestion& shown) {
        asked = true;
        shown.accept();
    });
    EXPECT_TRUE(dropOnWindow({a, b}));
    EXPECT_TRUE(asked);
    EXPECT_EQ(state().table[2].music, "");
    EXPECT_EQ(state().table[3].music, "true"); // silence goes on, as storing it would mark it

    // Cancelled, nothing is added.
    whenShown<CarryTuneQuestion>([](CarryTuneQuestion& shown) { shown.reject(); });
    back(); // onto page 1, which plays the tune
    const std::vector<std::string> before = pictures();
    EXPECT_TRUE(dropOnWindow({a, b}));
    EXPECT_EQ(pictures(), before);
}

TEST_F(PhotoImport, AtMostAHundredPagesAndOnlyWhenTheUserAgrees) {
    const QString one = photo("one.jpg", "2024:04:04 10:00:00", "+09:00");
    const QString two = photo("two.jpg", "2024:04:04 10:00:01", "+09:00");
    const QString three = photo("three.jpg", "2024:04:04 10:00:02", "+09:00");
    for (int p = 1; p < 98; ++p) {
        fill(one, "", "", QString::number(p));
        next();
    }
    type("Text1", one); // page 98 holds a picture: two free pages, exactly 100
    ASSERT_TRUE(dropOnWindow({two, three}));
    EXPECT_TRUE(messages.questions.empty());
    EXPECT_EQ(state().curPage, 99);
    EXPECT_EQ(pictures().size(), 100u);
    EXPECT_EQ(pictures()[99], "three.jpg");

    // A full album: nothing fits, nothing changes.
    const auto table = state().table;
    ASSERT_TRUE(dropOnWindow({two, three}));
    EXPECT_EQ(state().table, table);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].startsWith(QStringLiteral("ページは 100 ページまでです。")));

    // 99 pages: one fits, taken when the user agrees, refused otherwise.
    messages.answers = {true};
    act("removePage");
    const auto ninetyNine = state().table;
    ASSERT_EQ(pictures().size(), 99u);
    messages.questions.clear();
    messages.answers = {false};
    ASSERT_TRUE(dropOnWindow({three, two}));
    ASSERT_EQ(messages.questions.size(), 1u);
    EXPECT_EQ(messages.questions[0],
              QStringLiteral("写真は 2 枚ありますが、ページは 100 ページまでなので、"
                             "あと 1 ページしか作れません。\n"
                             "撮影した順で最初の 1 枚をページにしますか？"));
    EXPECT_EQ(state().table, ninetyNine);
    messages.answers = {true};
    ASSERT_TRUE(dropOnWindow({three, two}));
    EXPECT_EQ(pictures().size(), 100u);
    EXPECT_EQ(pictures()[99], "two.jpg"); // the first in time
}

TEST_F(PhotoImport, ACancelAddsNothing) {
    std::vector<QString> photos;
    for (int i = 0; i < 3; ++i)
        photos.push_back(photo("p" + std::to_string(i) + ".jpg"));
    std::atomic<bool> stop = true;
    const GatheredPhotos gathered = gatherPhotos(
        QStringList(photos.begin(), photos.end()), [](const QString&) { return true; }, {}, stop);
    EXPECT_TRUE(gathered.cancelled);
    EXPECT_TRUE(gathered.photos.empty());
}

TEST_F(PhotoImport, UndoOfAnImportGivesTheSameAlbumByteForByte) {
    auto compose = [this] {
        store(photo("cover.jpg"), "", QStringLiteral("表紙"));
        type("Text4", QStringLiteral("二ページ目"));
    };
    compose();
    build();
    ASSERT_EQ(ended, 1);
    const std::string expected = readFile(album() / "data.pgb");
    std::map<std::string, std::string> expectedMedia;
    for (const std::string& name : namesIn(album() / "sozai"))
        expectedMedia[name] = readFile(album() / "sozai" / name);
    ASSERT_FALSE(expected.empty());
    fs::remove_all(album());

    open();
    window->setProgramEnd([this] { ++ended; });
    compose();
    const core::PageRecord lastStored = state().table[core::kLastStoredRow];
    ASSERT_TRUE(dropOnWindow({photo("x.jpg", "2024:01:01 00:00:00", "+00:00"),
                              photo("y.jpg", "2024:01:01 00:00:01", "+00:00")}));
    ASSERT_EQ(pictures(), (std::vector<std::string>{"cover.jpg", "x.jpg", "y.jpg"}));
    act("undoPages");
    EXPECT_EQ(pictures(), (std::vector<std::string>{"cover.jpg", ""}));
    EXPECT_EQ(state().table[core::kLastStoredRow], lastStored);
    EXPECT_EQ(text("Text4"), QStringLiteral("二ページ目"));
    build();
    ASSERT_EQ(ended, 2);
    EXPECT_EQ(readFile(album() / "data.pgb"), expected);
    std::map<std::string, std::string> stored;
    for (const std::string& name : namesIn(album() / "sozai"))
        stored[name] = readFile(album() / "sozai" / name);
    EXPECT_EQ(stored, expectedMedia);
}

TEST_F(PhotoImport, UndoNeverThrowsAwayWhatWasWrittenSince) {
    ASSERT_TRUE(dropOnWindow({photo("x.jpg", "2024:01:01 00:00:00", "+00:00"),
                              photo("y.jpg", "2024:01:01 00:00:01", "+00:00")}));
    type("Text4", QStringLiteral("written after"));
    act("undoPages");
    EXPECT_EQ(pictures(), (std::vector<std::string>{"x.jpg", "y.jpg"}));
    EXPECT_EQ(state().table[1].text, "written after");
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].contains(QStringLiteral("元に戻せません")));
}

TEST_F(PhotoImport, ThePageListRemovesSeveralRowsWithOneQuestionAndCtrlZBringsThemBack) {
    writeFile(root() / "t.mid", "tune");
    writeFile(root() / "s.wav", "sound");
    const QString tune = QString::fromStdString((root() / "t.mid").string());
    const QString sound = QString::fromStdString((root() / "s.wav").string());
    fill("", tune, "", QStringLiteral("one"));
    next();
    fill("", "", sound, QStringLiteral("two"));
    next();
    fill("", "", "", QStringLiteral("three"));
    next();
    fill("", tune, sound, "");
    act("pageList");
    const auto before = state().table;
    auto* pageList = window->findChild<PageList*>(QStringLiteral("pageList"));
    ASSERT_NE(pageList, nullptr);
    auto* list = pageList->findChild<QListWidget*>(QStringLiteral("pages"));
    ASSERT_EQ(list->count(), 4);
    list->clearSelection();
    for (int row : {0, 1, 3})
        list->item(row)->setSelected(true);
    messages.answers = {true};
    QTest::keyClick(pageList, Qt::Key_Delete);
    ASSERT_EQ(messages.questions.size(), 1u);
    EXPECT_EQ(messages.questions[0],
              QStringLiteral("選んだ 3 ページを削除しますか？\n"
                             "テキストのあるページ：2\n曲のあるページ：2\n音のあるページ：2"));
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(state().table[1].text, "three");

    QTest::keyClick(pageList, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(list->count(), 4);
    for (int p = 1; p <= core::kMaxEditorPage; ++p)
        EXPECT_EQ(state().table[p], before[p]) << "page " << p;
}

class PhotoImportDraft : public PhotoImport {
  protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        draftFolder = root() / "state";
        PhotoImport::SetUp();
    }
};

TEST_F(PhotoImportDraft, TheDraftHoldsTheNewPagesAtOnce) {
    ASSERT_TRUE(dropOnWindow({photo("x.jpg", "2024:01:01 00:00:00", "+00:00"),
                              photo("y.jpg", "2024:01:01 00:00:01", "+00:00"),
                              photo("z.jpg", "2024:01:01 00:00:02", "+00:00")}));
    // Read back as a killed editor leaves it: no close, no waiting.
    const core::DraftRead onDisk = core::readDraft(readFile(window->draftStore()->file()));
    ASSERT_TRUE(onDisk.ok());
    for (int p = 1; p <= 3; ++p)
        EXPECT_EQ(onDisk.draft.state.table[p], state().table[p]) << "page " << p;

    const core::EditorState imported = state();
    window.reset(); // killed: nothing more is written
    messages = CapturedMessages{};
    messages.askAnswers = {true};
    open();
    EXPECT_EQ(state().table, imported.table);
    EXPECT_EQ(pictures(), (std::vector<std::string>{"x.jpg", "y.jpg", "z.jpg"}));
}

} // namespace
} // namespace folvane::test
