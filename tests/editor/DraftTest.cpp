// The draft of an unfinished session: written as the user works, offered at the
// next start, kept aside when declined or damaged, gone after a build.
#include "core/Draft.h"
#include "editor/DraftStore.h"
#include "media/RecordingSpool.h"
#include "tests/editor/EditorFixture.h"

#include <QTest>
#include <fstream>
#include <functional>
#include <span>

namespace folvane::test {
namespace {

namespace fs = std::filesystem;
using testsupport::namesIn;
using testsupport::readFile;
using testsupport::writeFile;

// Each test here sets draftFolder under the temporary root, so its windows keep a draft there, and
// restart() reopens one over the same draft.
class Draft : public EditorTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        draftFolder = root() / "state" / "folvane";
        // Must follow the line above: the base SetUp opens the window, and context() passes
        // draftFolder as it is at that moment.
        EditorTest::SetUp();
        fs::create_directory(root() / "tool");
        writeFile(root() / "tool" / "album", "#!/bin/sh\n");
        writeFile(root() / "a.mid", "tune");
        // Counts program ends so a test can see that a build finished the session; each new window
        // needs it set again, as restart() does.
        window->setProgramEnd([this] { ++ended; });
    }
    // The editor closed, and started again in the same folder.
    void restart(std::deque<bool> answers) {
        // Closed before it is destroyed so the window writes its draft as a user's close would;
        // crash() skips the close and only flushes.
        window->close();
        window.reset();
        messages = CapturedMessages{};
        messages.askAnswers = std::move(answers);
        open();
        window->setProgramEnd([this] { ++ended; });
    }
    fs::path draftFile() const { return window->draftStore()->file(); }
    core::DraftRead onDisk() const { return core::readDraft(readFile(draftFile())); }
    std::set<std::string> keptAside() const {
        std::set<std::string> kept;
        // Only copies set aside carry .kept- or .broken- in their names; the live draft and
        // anything else in the folder are left out.
        for (const std::string& name : namesIn(draftFolder))
            if (name.find(".kept-") != std::string::npos ||
                name.find(".broken-") != std::string::npos)
                kept.insert(name);
        return kept;
    }
    // Three pages, the third shown with its boxes half filled.
    void compose() {
        // Pages 1 and 2 get the tune and page text, the first with an LF inside it; page 3 gets
        // only its text.
        const QString tune = QString::fromStdString((root() / "a.mid").string());
        fill("", tune, "", QStringLiteral("一\n行目"));
        next();
        fill("", tune, "", QStringLiteral("二"));
        next();
        type("Text4", QStringLiteral("書きかけ"));
    }
    int ended = 0;
};

TEST_F(Draft, AClosedSessionComesBackWhereItStopped) {
    compose();
    const core::EditorState before = state();
    restart({true});
    ASSERT_EQ(messages.asked.size(), 1u);
    const QString question = messages.asked[0];
    // Only the start and end are compared: between them the question gives the time of the last
    // change, which differs from run to run.
    EXPECT_TRUE(
        question.startsWith(QStringLiteral("前回の編集が残っています（3 ページ、最後の変更 ")))
        << question.toStdString();
    EXPECT_TRUE(question.endsWith(QStringLiteral("）。続きから編集しますか？")));
    EXPECT_EQ(state().table, before.table);
    EXPECT_EQ(state().curPage, 3);
    EXPECT_EQ(label("Label4")->text(), QStringLiteral("3 ページ編集"));
    EXPECT_EQ(text("Text4"), QStringLiteral("書きかけ"));
    back();
    EXPECT_EQ(text("Text4"), QStringLiteral("二"));
    EXPECT_EQ(text("Text2"), QStringLiteral("true"));
}

TEST_F(Draft, NoKeepsTheDraftAsideAndStartsAsBefore) {
    compose();
    restart({false});
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(state().curPage, 1);
    EXPECT_TRUE(text("Text4").isEmpty());
    ASSERT_EQ(keptAside().size(), 1u);
    const std::string kept = *keptAside().begin();
    // The copy set aside still parses as a whole draft, so answering no loses none of the user's
    // work.
    EXPECT_TRUE(core::readDraft(readFile(draftFolder / kept)).ok());
    EXPECT_FALSE(fs::exists(draftFile()));
    // Nothing typed since: nothing to ask about next time.
    restart({});
    EXPECT_TRUE(messages.asked.empty());
}

TEST_F(Draft, TheAlbumOfferFollowsADeclinedDraft) {
    compose();
    messages.answers = {true};
    // messages.answers holds the answer for what the build shows; ended becomes 1 once the build
    // ends the session.
    build();
    ASSERT_EQ(ended, 1);
    restart({});
    // After the build no draft is left, so this typing starts a new one, which the close on the
    // next line writes.
    type("Text4", QStringLiteral("new"));
    window->close();
    // The start folder now holds an album and a draft: the draft is asked first.
    restart({false, false});
    ASSERT_EQ(messages.asked.size(), 2u);
    EXPECT_TRUE(messages.asked[0].startsWith(QStringLiteral("前回の編集")));
    EXPECT_TRUE(messages.asked[1].contains(QStringLiteral("3 ページのアルバム")));
}

TEST_F(Draft, TypingReachesTheDraftWithinMomentsAndAPageChangeAtOnce) {
    std::atomic<int> writes = 0;
    window->draftStore()->setWritten([&](const std::error_code&) { ++writes; });
    type("Text4", QStringLiteral("一"));
    // Zero straight after typing: a keystroke's write is delayed, so the poll below waits up to
    // five seconds for it.
    EXPECT_EQ(writes, 0);
    QTRY_COMPARE_WITH_TIMEOUT(writes.load(), 1, 5000);
    // boxes[3] is the fourth box, the page text, so boxes are counted from zero while table below
    // is indexed by page number from 1.
    EXPECT_EQ(onDisk().draft.boxes[3], "一");
    next();
    window->draftStore()->flush();
    // The page change writes without that delay; flush() waits for it, which makes the count
    // exactly 2.
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(onDisk().draft.state.curPage, 2);
    EXPECT_EQ(onDisk().draft.state.table[1].text, "一");
}

TEST_F(Draft, ADraftThatCannotBeWrittenIsToldOnceAndAgainWhenItCan) {
    // A folder in the draft's place: no write can take its name.
    fs::create_directories(draftFile() / "in the way");
    // A page typed and left: the draft is written at once.
    auto page = [&](const char* text) {
        type("Text4", QString::fromUtf8(text));
        // Next is a page change, so the draft is written at once; flush waits for that write and
        // processEvents delivers any message it causes.
        next();
        window->draftStore()->flush();
        QApplication::processEvents();
    };
    page("一");
    ASSERT_EQ(messages.messages.size(), 1u);
    const QString told = messages.messages[0];
    EXPECT_TRUE(told.startsWith(QStringLiteral("編集中の内容を下書きに保存できません（")))
        << told.toStdString();
    EXPECT_TRUE(told.contains(QString::fromStdString(draftFile().string())));
    for (const char* more : {"二", "三"})
        page(more);
    EXPECT_EQ(messages.messages.size(), 1u);

    // With the folder gone the next write works, and that recovery is told once; the write after
    // it is told nothing.
    fs::remove_all(draftFile());
    page("四");
    ASSERT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(messages.messages[1],
              QStringLiteral("下書きをまた保存できるようになりました。編集は下書きに残ります。"));
    page("五");
    EXPECT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(onDisk().draft.state.table[5].text, "五");
}

TEST_F(Draft, ABuildThatSucceedsRemovesTheDraft) {
    compose();
    messages.answers = {true};
    window->draftStore()->flush();
    ASSERT_TRUE(fs::exists(draftFile()));
    build();
    ASSERT_EQ(ended, 1) << (messages.messages.empty() ? "" : messages.messages[0].toStdString());
    EXPECT_FALSE(fs::exists(draftFile()));
    EXPECT_TRUE(keptAside().empty());
}

TEST_F(Draft, ABrokenDraftIsToldKeptAsideAndNeverOpened) {
    // The good draft is read after close, which writes it in full; each broken case below is cut
    // from it.
    const std::string good = [&] {
        compose();
        window->close();
        return readFile(draftFile());
    }();
    struct Case {
        const char* name;
        std::string bytes;
        const char* said;
    } cases[] = {
        {"cut short", good.substr(0, good.size() / 2), "途中で切れている"},
        {"damaged", std::string(good).replace(good.size() / 2, 3, "???"), "壊れている"},
        {"newer", "Folvane draft 9\n", "新しい版"},
    };
    // Each case writes its bytes at the draft's path, reopens, and expects exactly one new copy
    // set aside, which the one message names.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = draftFile();
        window.reset(); // closing would write a good draft over the broken one
        writeFile(file, c.bytes);
        const std::set<std::string> keptBefore = keptAside();
        messages = CapturedMessages{};
        // A yes is queued, but a broken draft must not be offered, so asked stays empty and page 1
        // stays blank.
        messages.askAnswers = {true};
        open();
        EXPECT_TRUE(messages.asked.empty());
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_TRUE(messages.messages[0].contains(QString::fromUtf8(c.said)));
        std::set<std::string> added;
        for (const std::string& name : keptAside())
            if (!keptBefore.count(name)) added.insert(name);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_TRUE(messages.messages[0].contains(QString::fromStdString(*added.begin())));
        EXPECT_EQ(state().curPage, 1);
        EXPECT_EQ(state().table[1], core::PageRecord{});
    }
}

TEST_F(Draft, ASecondEditorInTheSameFolderSaysSoAndLeavesTheDraftAlone) {
    compose();
    window->draftStore()->flush();
    const std::string first = readFile(draftFile());
    CapturedMessages secondMessages;
    // A second editor with the same media, dialog and draft folder but its own messages, so its
    // notices stay apart from the first window's.
    Folvane second({media, dialog, secondMessages, media::programDir(), draftFolder});
    second.show();
    ASSERT_EQ(secondMessages.messages.size(), 1u);
    EXPECT_TRUE(secondMessages.messages[0].contains(QStringLiteral("別の Folvane で編集中")));
    EXPECT_TRUE(secondMessages.asked.empty());
    // Typing, Next and close would each write a draft in the first editor; from the second, the
    // file must stay as the first left it.
    second.findChild<TextBox*>(QStringLiteral("Text4"))->setPlainText(QStringLiteral("other"));
    second.findChild<QPushButton*>(QStringLiteral("Command9"))->click();
    second.close();
    EXPECT_EQ(readFile(draftFile()), first);
}

// A recording a crash interrupted. The media double records nothing: the spool
// is written here as the backend leaves it, the last samples behind its header.
class InterruptedRecording : public Draft {
  protected:
    void SetUp() override {
        Draft::SetUp();
        // 3000 samples from -1000 to 999, such as -963 for i = 1 and -926 for i = 2, all written
        // to reference.wav for comparison.
        for (int i = 0; i < 3000; ++i)
            heard.push_back(static_cast<std::int16_t>((i * 37) % 2000 - 1000));
        reference = root() / "reference.wav";
        media::SpoolFile whole;
        ASSERT_TRUE(whole.open(reference, 44100));
        ASSERT_TRUE(whole.append(heard));
    }
    fs::path spool() const { return window->draftStore()->recordingSpool(); }
    void startRecording(const fs::path& file) {
        type("Text4", QStringLiteral("録音のページ"));
        dialog.answers = {QString::fromStdString(file.string())};
        click("Command8");
        const std::vector<std::string> sent = calls();
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(sent[1], "spoolRecording(roku, \"" + spool().string() + "\")");
        media::SpoolFile writer;
        // The header counts only the first 1000 samples; the other 2000 follow as raw 16-bit data,
        // (3000 - 1000) * 2 = 4000 bytes, so matching reference.wav means all 3000 were recovered.
        ASSERT_TRUE(writer.open(spool(), 44100));
        ASSERT_TRUE(writer.append(std::span(heard).first(1000)));
        writer.close();
        std::ofstream(spool(), std::ios::binary | std::ios::app)
            .write(reinterpret_cast<const char*>(heard.data() + 1000),
                   std::streamsize((heard.size() - 1000) * 2));
    }
    // Gone without closing, as after a kill: nothing stopped, nothing saved.
    void crash() {
        // Flushed first so the draft on disk names the recording, as it would before a kill; then
        // the window is destroyed without close.
        window->draftStore()->flush();
        window.reset();
        messages = CapturedMessages{};
    }
    void restartAnswering(bool restore) {
        messages.askAnswers = {restore};
        open();
    }
    std::vector<std::string> keptRecordings() const {
        std::vector<std::string> kept;
        for (const std::string& name : namesIn(draftFolder))
            if (name.find(".recording-") != std::string::npos) kept.push_back(name);
        return kept;
    }
    std::vector<std::int16_t> heard;
    fs::path reference;
};

TEST_F(InterruptedRecording, ComesBackToItsFileOnlyWhenNoFileIsThere) {
    struct Case {
        const char* name;
        fs::path file;
        std::function<void(const fs::path&)> before; // what is at the file meanwhile
        const char* said;                            // in the message; none when empty
    } cases[] = {
        {"nothing there", root() / "声 1.wav", nullptr, ""},
        {"another file there", root() / "声 2.wav",
         [](const fs::path& f) { writeFile(f, "the user's own sound"); }, "上書きはしません"},
        {"saved in the moment before the end", root() / "声 3.wav",
         [this](const fs::path& f) { fs::copy_file(reference, f); }, ""},
        {"its folder gone", root() / "gone" / "声 4.wav", nullptr, "保存できませんでした"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startRecording(c.file);
        crash();
        if (c.before) c.before(c.file);
        const std::string was = fs::exists(c.file) ? readFile(c.file) : std::string();
        const std::size_t keptBefore = keptRecordings().size();
        restartAnswering(true);

        EXPECT_EQ(text("Text3"), QString::fromStdString(c.file.string()));
        EXPECT_EQ(text("Text4"), QStringLiteral("録音のページ"));
        EXPECT_EQ(button("Command8")->text(), kRecordCaption);
        EXPECT_FALSE(fs::exists(spool()));
        // An empty said: the sound is at its file, newly written or already there with the same
        // samples, with no message and nothing kept aside.
        if (std::string(c.said).empty()) {
            EXPECT_TRUE(messages.messages.empty()) << messages.messages[0].toStdString();
            EXPECT_TRUE(media::sameWaveSound(c.file, reference));
            EXPECT_EQ(keptRecordings().size(), keptBefore);
            continue;
        }
        // Never over a file of the user's: told, and kept beside the drafts.
        if (!was.empty()) {
            EXPECT_EQ(readFile(c.file), was);
        }
        ASSERT_EQ(messages.messages.size(), 1u);
        const QString& message = messages.messages[0];
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.said))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromStdString(c.file.string())));
        ASSERT_EQ(keptRecordings().size(), keptBefore + 1);
        const fs::path kept = draftFolder / keptRecordings().back();
        EXPECT_TRUE(message.contains(QString::fromStdString(kept.string())));
        EXPECT_TRUE(media::sameWaveSound(kept, reference));
        // namesIn gives names in sorted order, so back() is this case's copy only while no older
        // one remains; removing it keeps that true for the next case.
        fs::remove(kept);
    }
}

TEST_F(InterruptedRecording, ARecordingEndedUnsavedOrDeclinedWritesNothingThere) {
    const fs::path file = root() / "声.wav";
    // Ended without its file: the draft no longer names it, and what was heard
    // is kept aside, not left for a later restore to write.
    startRecording(file);
    window->draftStore()->flush();
    EXPECT_EQ(onDisk().draft.recording, file.string());
    // The save command fails, so stopping leaves the recording without its file, and the message
    // says what was heard is kept.
    media.failCommands("save roku", media::WriteFailed);
    click("Command8");
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].contains(QStringLiteral("残してあります")));
    ASSERT_EQ(keptRecordings().size(), 1u);
    next();
    window->draftStore()->flush();
    EXPECT_TRUE(onDisk().draft.recording.empty());
    crash();
    restartAnswering(true);
    // After a crash and a yes, nothing appears at the file and nothing is told, because the draft
    // no longer named a recording.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(messages.messages.empty());

    // A session declined: its recording is kept aside, its file left unwritten.
    startRecording(file);
    crash();
    restartAnswering(false);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(spool()));
    EXPECT_EQ(keptRecordings().size(), 2u);
}

} // namespace
} // namespace folvane::test
