// A copy of the editor for the killed-session test: the real window on the
// offscreen platform, with a session scripted from a seed in place of a user.
//   folvane-session run <seed>            the session, "step k" after each step's draft write
//   folvane-session reference <seed> <k>  steps 1 to k, then the build
//   folvane-session restore               the draft restored, then the build
//   folvane-session record <file>         page 1 typed, then a recording to file with the
//                                         real media backend (input: in.raw), "recording"
//                                         once it runs; it runs until killed
// Started in the start folder; the draft folder comes from XDG_STATE_HOME.
#include "core/Draft.h"
#include "editor/CommonDialog.h"
#include "editor/DraftStore.h"
#include "editor/Folvane.h"
#include "editor/TextBox.h"
#include "media/RecordingMedia.h"
#include "tests/support/CapturedMessages.h"
#include "tests/support/DiskAudio.h"

#include <QApplication>
#include <QPushButton>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr int kSteps = 30;
constexpr int kStepPauseMs = 15; // so a kill lands inside steps and writes alike

// Cancels every showing, or names one file.
class Dialog : public folvane::CommonDialog {
  public:
    std::optional<QString> answer;

  protected:
    std::optional<QString> ask(bool) override { return answer; }
};

QString media(const char* name) {
    return QString::fromStdString((std::filesystem::current_path() / name).string());
}

// One step: some boxes typed, then a page change, which writes the draft.
void step(folvane::Folvane& window, std::mt19937& random, int k) {
    auto box = [&](const char* name) {
        return window.findChild<folvane::TextBox*>(QString::fromLatin1(name));
    };
    auto pick = [&](std::initializer_list<QString> choices) {
        return *(choices.begin() + random() % choices.size());
    };
    if (random() % 3) box("Text1")->setPlainText(pick({"", media("a.jpg"), media("b.jpeg")}));
    if (random() % 3) box("Text2")->setPlainText(pick({"", media("x.mid"), media("y.mid")}));
    if (random() % 4 == 0) box("Text3")->setPlainText(pick({"", media("c.wav")}));
    if (random() % 4) {
        QString text = QStringLiteral("ページ %1 の文").arg(k);
        if (random() % 2) text += QStringLiteral("\n二行目");
        box("Text4")->setPlainText(text);
    }
    // Backwards always stores the page and writes the draft; forwards only
    // from a page that holds something.
    const bool empty = box("Text1")->isEmpty() && box("Text2")->isEmpty() &&
                       box("Text3")->isEmpty() && box("Text4")->isEmpty();
    const bool forwards = random() % 10 < 7 && !empty;
    window
        .findChild<QPushButton*>(forwards ? QStringLiteral("Command9")
                                          : QStringLiteral("Command11"))
        ->click();
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 0;
    const int stopAfter = argc > 3 ? std::atoi(argv[3]) : kSteps;

    // A recording runs on the real backend, reading SDL's file-backed input.
    std::unique_ptr<testsupport::DiskAudio> disk;
    std::unique_ptr<media::MediaPort> real;
    if (mode == "record") {
        disk = std::make_unique<testsupport::DiskAudio>(std::filesystem::current_path() / "out.raw",
                                                        std::filesystem::current_path() / "in.raw");
        real = media::makeSdlMedia();
    }
    media::RecordingMedia mediaDouble;
    Dialog dialog;
    testsupport::CapturedMessages messages;
    messages.askAnswers = {mode == "restore"}; // the draft's question; no album is offered
    messages.answers = {true};                 // a build that drops later pages goes ahead
    const std::string drafts =
        core::draftFolder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
    folvane::Folvane window({real ? *real : mediaDouble, dialog, messages, {}, drafts});
    window.setProgramEnd([] {
        std::printf("built\n");
        std::fflush(stdout);
        std::_Exit(0);
    });
    window.show(); // the start-up questions come with the first showing

    if (mode == "record" && argc > 2) {
        window.findChild<folvane::TextBox*>(QStringLiteral("Text4"))
            ->setPlainText(QStringLiteral("録音のページ"));
        dialog.answer = QString::fromStdString(argv[2]);
        window.findChild<QPushButton*>(QStringLiteral("Command8"))->click();
        window.draftStore()->flush();
        std::printf("recording\n");
        std::fflush(stdout);
        return app.exec();
    }

    if (mode == "run" || mode == "reference") {
        std::mt19937 random(seed);
        for (int k = 1; k <= (mode == "run" ? kSteps : stopAfter); ++k) {
            step(window, random, k);
            window.draftStore()->flush();
            if (mode == "run") {
                std::printf("step %d\n", k);
                std::fflush(stdout);
                QThread::msleep(kStepPauseMs);
            }
        }
        if (mode == "run") return 0;
    }
    window.findChild<QPushButton*>(QStringLiteral("Command10"))->click();
    std::printf("nothing built\n");
    for (const QString& message : messages.messages)
        std::printf("%s\n", message.toStdString().c_str());
    return 0;
}
