// Files dropped from a file manager onto the media boxes and the preview: one
// local file counts as chosen with the box's browse button; anything else is refused.
#include "tests/editor/EditorFixture.h"
#include "widgets/PictureBox.h"

#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace folvane::test {
namespace {

namespace fs = std::filesystem;

// A drop as the toolkit delivers it: to the control under the point, or the
// nearest parent that takes drops; the drop itself only after an accepted
// enter and move. True when the drop was accepted.
bool dropOn(QWidget* window, QWidget* control, const QMimeData& data) {
    // The centre of the control in window coordinates; childAt finds the deepest widget there,
    // which may be a child of the control.
    const QPoint at = control->mapTo(window, control->rect().center());
    QWidget* target = window->childAt(at);
    // Walks up to the first widget that accepts drops, stopping at the window; if even that
    // refuses, nothing is dropped.
    while (target && !target->acceptDrops() && target != window)
        target = target->parentWidget();
    if (!target || !target->acceptDrops()) return false;
    const QPoint local = target->mapFrom(window, at);
    // All three actions are offered, leaving the choice to the target, which the check below holds
    // to anything but a move.
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(local, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(local, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    if (!move.isAccepted()) return false;
    QDropEvent drop(local, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    // Lets work queued by the drop handler run before its result is checked.
    QCoreApplication::processEvents();
    EXPECT_NE(drop.dropAction(), Qt::MoveAction) << "the user's file would be moved away";
    return drop.isAccepted();
}

QMimeData* files(const QStringList& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.push_back(path.startsWith(u'/') ? QUrl::fromLocalFile(path) : QUrl(path));
    data->setUrls(urls);
    return data;
}

class Drop : public EditorTest {
  protected:
    QString file(const char* name) const {
        // u8path keeps the Japanese names intact; each file holds only the word bytes, so whether
        // it is taken rests on its name's ending, not its contents.
        const fs::path path = root() / fs::u8path(name);
        testsupport::writeFile(path, "bytes");
        return QString::fromStdString(path.string());
    }
    bool drop(const char* control, QMimeData* data) {
        // Takes ownership of data from files() or a case, and waits for any preview the drop asks
        // for before returning.
        std::unique_ptr<QMimeData> owned(data);
        const bool taken = dropOn(window.get(), this->control(control), *owned);
        window->settlePreview();
        return taken;
    }
};

TEST_F(Drop, OneLocalFileIsTakenAsTheBrowseButtonTakesIt) {
    struct Case {
        const char* control; // where it is dropped
        const char* box;     // the box it goes into
        const char* name;
        bool accepted; // by its ending
        const char* refusal;
        std::vector<std::string> followUp;
    } cases[] = {
        {"Text1", "Text1", "海.JPG", true, "", {}},
        {"Text1", "Text1", "海.png", true, "", {}},
        {"Frame1", "Text1", "IMG_0412.HEIC", true, "", {}},
        {"Text1", "Text1", "海.tif", false, "画像ファイルではありません", {}},
        {"Frame1", "Text1", "空.jpeg", true, "", {}},
        {"Image1", "Text1", "空.gif", true, "", {}},
        {"Text2", "Text2", "曲.mid", true, "", {"stop myum", "close myum"}},
        {"Text2",
         "Text2",
         "曲.midi",
         false,
         "midファイルではありません",
         {"stop myum", "close myum"}},
        {"Text3", "Text3", "音.WAV", true, "", {}},
        {"Text3", "Text3", "音.mp3", false, "wavファイルではありません", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " " + c.name);
        // Each box starts with an old choice, so a refused file shows as the box emptied rather
        // than left as it was.
        type(c.box, QStringLiteral("/old/choice"));
        messages.messages.clear();
        // Drops media calls made before the drop, so only the drop's follow-up calls are compared.
        calls();
        const QString path = file(c.name);
        // Even refused files are accepted as drops; the refusal shows only in the box and the
        // message.
        EXPECT_TRUE(drop(c.control, files({path})));
        EXPECT_EQ(text(c.box), c.accepted ? path : QString());
        EXPECT_EQ(messages.messages, c.accepted
                                         ? std::vector<QString>{}
                                         : std::vector<QString>{QString::fromUtf8(c.refusal)});
        // Every music-box case, taken or refused, sends stop myum then close myum.
        EXPECT_EQ(calls(), c.followUp);
        // showings is never cleared, so this check also covers every case before it.
        EXPECT_TRUE(dialog.showings.empty()); // no dialog is involved
    }
}

TEST_F(Drop, ADroppedPictureIsPreviewed) {
    const fs::path path = root() / "sea.bmp";
    // A real 64 by 48 bitmap, since the preview must decode it, not only accept its ending.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "BMP"));
    auto* preview = control<widgets::PictureBox>("Image1");
    ASSERT_TRUE(drop("Frame1", files({QString::fromStdString(path.string())})));
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->geometry().width(), 233); // fitted into the frame's width
}

TEST_F(Drop, AnythingButOneLocalFileIsRefusedAndChangesNothing) {
    const QString a = file("a.jpg"), b = file("b.jpg");
    // A folder whose name ends like a picture, to show that the ending alone does not make it a
    // file.
    fs::create_directory(root() / "folder.jpg");
    const QString folder = QString::fromStdString((root() / "folder.jpg").string());
    // Text that looks like a path but carries no URL.
    auto text = [] {
        auto* data = new QMimeData;
        data->setText(QStringLiteral("/pics/sea.jpg"));
        return data;
    };
    struct Case {
        const char* name;
        std::function<QMimeData*()> data;
        // Several files and folders are the photo import's: taken, and what
        // holds no photo is named in one message.
        bool toImport;
    } cases[] = {
        {"several files",
         [&] {
             return files({a, b});
         },
         true},
        {"a web address", [] { return files({QStringLiteral("https://example.org/a.jpg")}); },
         false},
        {"a folder", [&] { return files({folder}); }, true},
        {"text", text, false},
    };
    for (const Case& c : cases) {
        for (const char* control : {"Text1", "Text2", "Text3", "Frame1"}) {
            SCOPED_TRACE(std::string(c.name) + " on " + control);
            // Every case on every control starts from the same boxes, so any change a drop made
            // would show.
            for (const char* box : {"Text1", "Text2", "Text3"})
                type(box, QStringLiteral("/kept"));
            calls();
            messages.messages.clear();
            // Only the import cases take the drop, each with one message; none of the four changes
            // a box, calls media or touches page 1.
            EXPECT_EQ(drop(control, c.data()), c.toImport);
            for (const char* box : {"Text1", "Text2", "Text3"})
                EXPECT_EQ(this->text(box), QStringLiteral("/kept")) << box;
            EXPECT_EQ(messages.messages.size(), c.toImport ? 1u : 0u);
            EXPECT_TRUE(calls().empty());
            EXPECT_EQ(state().table[1], core::PageRecord{});
        }
    }
}

TEST_F(Drop, ThePageTextTakesDropsAsTheToolkitDoes) {
    auto* data = new QMimeData;
    data->setText(QStringLiteral("落とした文"));
    // Plain text is taken by the page box itself, and the media box Text1 stays empty.
    EXPECT_TRUE(drop("Text4", data));
    EXPECT_EQ(text("Text4"), QStringLiteral("落とした文"));
    EXPECT_TRUE(text("Text1").isEmpty());
}

} // namespace
} // namespace folvane::test
