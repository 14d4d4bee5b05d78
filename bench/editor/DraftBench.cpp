// The editor's draft and long texts, timed on the window's own thread.
//
//   editor_draft_bench [rounds]
//
// A draft write of 100 full pages: "次のページ" clicked on each of 100 pages
// whose boxes are full (three paths and 4 KB of text), in a window that keeps a
// draft and in one that keeps none; the difference is what the window's thread
// spends on the draft. Opening a page of 10 MB of text: "前のページ" onto it,
// in lines and in a single line, against the same click onto a page of one
// short line.
#include "editor/CommonDialog.h"
#include "editor/DraftStore.h"
#include "editor/Folvane.h"
#include "editor/TextBox.h"
#include "media/RecordingMedia.h"
#include "tests/support/CapturedMessages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

constexpr int kPages = 100;
constexpr int kTextBytes = 4096;
// 10 << 20 is 10485760 bytes.
constexpr int kLongTextBytes = 10 << 20;
constexpr int kDefaultRounds = 5;

// Answers every question with nothing, so no dialog stops a timed click.
class NoDialog : public folvane::CommonDialog {
  protected:
    std::optional<QString> ask(bool) override { return std::nullopt; }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // The middle value after sorting; with an even count it takes the upper of the two middles.
    return v[v.size() / 2];
}

QString pageText(int page, int bytes) {
    const QString line =
        QStringLiteral("%1 ページの文、四十文字ほどの一行がここに続いています。\n").arg(page);
    // The target is counted in UTF-8 bytes, so the loop stops at the first whole line that reaches
    // it and may run past it by up to one line.
    const qsizetype lineBytes = line.toUtf8().size();
    QString text;
    text.reserve(bytes);
    for (qsizetype written = 0; written < bytes; written += lineBytes)
        text += line;
    return text;
}

struct Editor {
    explicit Editor(const std::filesystem::path& drafts)
        : window({media, dialog, messages, {}, drafts}) {
        window.setProgramEnd([] {});
    }
    folvane::TextBox* box(const char* name) {
        return window.findChild<folvane::TextBox*>(QString::fromLatin1(name));
    }
    // Only the click's own synchronous work is timed; events it posts run later, in processEvents.
    double click(const char* name) {
        QElapsedTimer timer;
        timer.start();
        window.findChild<QPushButton*>(QString::fromLatin1(name))->click();
        return double(timer.nsecsElapsed()) / 1e6;
    }
    media::RecordingMedia media;
    NoDialog dialog;
    testsupport::CapturedMessages messages;
    // Declared last, so media, dialog and messages are built before the window that is given them,
    // and destroyed after it.
    folvane::Folvane window;
};

// Each page's "次のページ", in ms, page 1 first.
std::vector<double> fillHundredPages(const std::filesystem::path& drafts) {
    Editor editor(drafts);
    std::vector<double> clicks;
    for (int p = 1; p <= kPages; ++p) {
        editor.box("Text1")->setPlainText(QStringLiteral("/home/u/写真/%1.jpg").arg(p));
        editor.box("Text2")->setPlainText(QStringLiteral("/home/u/曲/%1.mid").arg(p % 7));
        editor.box("Text3")->setPlainText(QStringLiteral("/home/u/声/%1.wav").arg(p));
        editor.box("Text4")->setPlainText(pageText(p, kTextBytes));
        clicks.push_back(editor.click("Command9"));
        // Work a click queued runs here, before the next page's click is timed.
        QApplication::processEvents();
    }
    // Pending draft writes are flushed before the editor is destroyed; with no draft folder there
    // is no store.
    if (auto* store = editor.window.draftStore()) store->flush();
    return clicks;
}

// "前のページ" onto page 1 holding text, in ms.
double openPageOfText(const QString& text) {
    Editor editor({});
    editor.box("Text4")->setPlainText(text);
    // Page 1 is filled and left; page 2 is given one character so the move back is the step that
    // gets timed.
    editor.click("Command9");
    editor.box("Text4")->setPlainText(QStringLiteral("二"));
    // The timed move back onto page 1, which has to load its text.
    const double ms = editor.click("Command11");
    QApplication::processEvents(); // the box painted
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    // The last argument, 0, keeps a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // Line buffering makes each result appear as soon as it is printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : kDefaultRounds;
    QTemporaryDir work;
    std::filesystem::current_path(work.path().toStdString());

    std::vector<std::vector<double>> with(kPages), without(kPages);
    for (int r = 0; r < rounds; ++r) {
        // A new folder each round, so no round starts from an earlier round's drafts.
        const std::filesystem::path drafts =
            std::filesystem::path(work.path().toStdString()) / ("state" + std::to_string(r));
        const std::vector<double> a = fillHundredPages(drafts);
        // Both runs share a round, so they meet the same machine load.
        const std::vector<double> b = fillHundredPages({});
        for (int p = 0; p < kPages; ++p) {
            with[p].push_back(a[p]);
            without[p].push_back(b[p]);
        }
    }
    std::vector<double> withMedian, withoutMedian, draftPart;
    for (int p = 0; p < kPages; ++p) {
        withMedian.push_back(median(with[p]));
        withoutMedian.push_back(median(without[p]));
        // Each page's difference of medians, which can be negative when noise outweighs the
        // draft's cost.
        draftPart.push_back(withMedian.back() - withoutMedian.back());
    }
    const double longest = *std::max_element(draftPart.begin(), draftPart.end());
    std::printf("next page, 100 full pages, median of %d rounds per page\n", rounds);
    std::printf("  with a draft:    median %.2f ms, longest %.2f ms (page 100: %.2f ms)\n",
                median(withMedian), *std::max_element(withMedian.begin(), withMedian.end()),
                withMedian.back());
    std::printf("  without a draft: median %.2f ms, longest %.2f ms (page 100: %.2f ms)\n",
                median(withoutMedian),
                *std::max_element(withoutMedian.begin(), withoutMedian.end()),
                withoutMedian.back());
    std::printf(
        "LIMIT longest wait of the window's thread for a draft write: %.2f ms (at most 10)\n",
        longest);
    std::printf("RATIO next page with draft / without (median) %.2f\n",
                median(withMedian) / median(withoutMedian));

    const QString lines = pageText(1, kLongTextBytes);
    // The same bytes with every newline turned into a space, so the text becomes a single line of
    // equal size.
    const QString oneLine = QString(lines).replace(u'\n', u' ');
    std::vector<double> longLines, longLine, shortText;
    for (int r = 0; r < rounds; ++r) {
        longLines.push_back(openPageOfText(lines));
        longLine.push_back(openPageOfText(oneLine));
        shortText.push_back(openPageOfText(QStringLiteral("一行")));
    }
    std::printf("open a page of 10 MB of text: in lines of 40 characters %.1f ms, in one line "
                "%.1f ms; a page of one short line: %.2f ms\n",
                median(longLines), median(longLine), median(shortText));
    std::printf("RATIO page of 10 MB in lines / page of one short line %.0f\n",
                median(longLines) / median(shortText));
    std::printf("RATIO page of 10 MB in one line / page of one short line %.0f\n",
                median(longLine) / median(shortText));
    return 0;
}
