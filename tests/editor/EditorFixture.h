#pragma once
// The editor window on the offscreen platform, with the recording media double,
// a scripted file dialog and captured message boxes, started in a fresh folder.
#include "editor/CommonDialog.h"
#include "editor/Folvane.h"
#include "editor/TextBox.h"
#include "media/MediaFiles.h"
#include "media/RecordingMedia.h"
#include "tests/support/CapturedMessages.h"
#include "tests/support/Clicks.h"
#include "tests/support/Files.h"

#include <QAction>
#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QColor& colour, std::ostream* os) {
    *os << "rgb(" << colour.red() << ", " << colour.green() << ", " << colour.blue() << ")";
}

namespace folvane::test {

// Answers each showing from a script: a path, or nullopt for Cancel. An empty
// script cancels.
class ScriptedDialog : public CommonDialog {
  public:
    struct Showing {
        bool save = false;
        QString filter;
        QString defaultExt;
        QString fileName; // the name the dialog opened with
    };
    std::deque<std::optional<QString>> answers;
    std::vector<Showing> showings;

  protected:
    std::optional<QString> ask(bool save) override {
        showings.push_back({save, filter(), defaultExt(), fileName()});
        if (answers.empty()) return std::nullopt;
        const bool cancel = !answers.front().has_value();
        const QString name = answers.front().value_or(QString());
        answers.pop_front();
        if (cancel) return std::nullopt;
        return name;
    }
};

using testsupport::CapturedMessages;
using InDirectory = testsupport::CurrentDir;

class EditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        inDir = std::make_unique<InDirectory>(root());
        open();
    }
    void TearDown() override {
        window.reset();
        inDir.reset();
    }

    // A new window started in the current directory, shown.
    void open() {
        window = std::make_unique<Folvane>(context());
        window->show();
        window->settlePreview();
        media.clear();
    }

    FolvaneContext context() { return {media, dialog, messages, media::programDir(), draftFolder}; }
    std::filesystem::path root() const { return std::filesystem::path(temp.path().toStdString()); }

    template <typename T = QWidget> T* control(const char* name) const {
        T* found = window->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QPushButton* button(const char* name) const { return control<QPushButton>(name); }
    TextBox* box(const char* name) const { return control<TextBox>(name); }
    QLabel* label(const char* name) const { return control<QLabel>(name); }
    // Each step waits for the picture preview it asked for, as a user would.
    void click(const char* name) const {
        button(name)->click();
        window->settlePreview();
    }
    // The window's action of that object name, as its menu or shortcut runs it.
    void act(const char* name) const {
        auto* action = window->findChild<QAction*>(QString::fromUtf8(name));
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
    }
    void next() const { click("Command9"); }
    void back() const { click("Command11"); }
    // A real double-click: press, release, double-click, release.
    void doubleClick(const char* name) const {
        testsupport::doubleClick(label(name));
        window->settlePreview();
    }
    // The four boxes of the page shown, as the user types them.
    void fill(const QString& image, const QString& music, const QString& sound,
              const QString& pageText) const {
        type("Text1", image);
        type("Text2", music);
        type("Text3", sound);
        type("Text4", pageText);
    }
    void build() const { click("Command10"); } // "アルバム作成"
    // What the user typed, in the box's own form (LF between lines).
    void type(const char* name, const QString& text) const { box(name)->setPlainText(text); }
    QString text(const char* name) const { return box(name)->text(); }
    std::vector<std::string> calls() { return media.take(); }
    const core::EditorState& state() const { return window->state(); }

    QTemporaryDir temp;
    std::unique_ptr<InDirectory> inDir;
    media::RecordingMedia media;
    ScriptedDialog dialog;
    CapturedMessages messages;
    std::unique_ptr<Folvane> window;
    std::filesystem::path draftFolder; // none: the editor keeps no draft
};

} // namespace folvane::test
