// The draft of an unfinished session: written as the user works, offered at the
// next start, kept aside when declined or damaged, gone after a build.
#include "core/Draft.h"
#include "editor/DraftStore.h"
#include "tests/editor/EditorFixture.h"

#include <QTest>

namespace folvane::test {
namespace {

namespace fs = std::filesystem;
using testsupport::namesIn;
using testsupport::readFile;
using testsupport::writeFile;

class Draft : public EditorTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        draftFolder = root() / "state" / "folvane";
        EditorTest::SetUp();
        fs::create_directory(root() / "tool");
        writeFile(root() / "tool" / "album", "#!/bin/sh\n");
        writeFile(root() / "a.mid", "tune");
        window->setProgramEnd([this] { ++ended; });
    }
    // The editor closed, and started again in the same folder.
    void restart(std::deque<bool> answers) {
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
        for (const std::string& name : namesIn(draftFolder))
            if (name.find(".kept-") != std::string::npos ||
                name.find(".broken-") != std::string::npos)
                kept.insert(name);
        return kept;
    }
    // Three pages, the third shown with its boxes half filled.
    void compose() {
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
    EXPECT_TRUE(core::readDraft(readFile(draftFolder / kept)).ok());
    EXPECT_FALSE(fs::exists(draftFile()));
    // Nothing typed since: nothing to ask about next time.
    restart({});
    EXPECT_TRUE(messages.asked.empty());
}

TEST_F(Draft, TheAlbumOfferFollowsADeclinedDraft) {
    compose();
    messages.answers = {true};
    build();
    ASSERT_EQ(ended, 1);
    restart({});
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
    EXPECT_EQ(writes, 0);
    QTRY_COMPARE_WITH_TIMEOUT(writes.load(), 1, 5000);
    EXPECT_EQ(onDisk().draft.boxes[3], "一");
    next();
    window->draftStore()->flush();
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(onDisk().draft.state.curPage, 2);
    EXPECT_EQ(onDisk().draft.state.table[1].text, "一");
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = draftFile();
        window.reset(); // closing would write a good draft over the broken one
        writeFile(file, c.bytes);
        const std::set<std::string> keptBefore = keptAside();
        messages = CapturedMessages{};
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
    Folvane second({media, dialog, secondMessages, media::programDir(), draftFolder});
    second.show();
    ASSERT_EQ(secondMessages.messages.size(), 1u);
    EXPECT_TRUE(secondMessages.messages[0].contains(QStringLiteral("別の Folvane で編集中")));
    EXPECT_TRUE(secondMessages.asked.empty());
    second.findChild<TextBox*>(QStringLiteral("Text4"))->setPlainText(QStringLiteral("other"));
    second.findChild<QPushButton*>(QStringLiteral("Command9"))->click();
    second.close();
    EXPECT_EQ(readFile(draftFile()), first);
}

} // namespace
} // namespace folvane::test
