// Folvane: pages in any order. A context menu on the window and keys with Alt,
// which no text box or input method takes, insert an empty page before the
// page shown, remove it, or move it one place earlier or later.
#include "core/PageOrder.h"
#include "core/PageTable.h"
#include "editor/Folvane.h"
#include "editor/PageList.h"
#include "editor/TextBox.h"
#include "widgets/MessageBoxes.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <algorithm>

namespace folvane {
namespace {

// Cuts the text at its first carriage return and caps the result at 40 characters; a 50-character
// first line, for example, shows its first 40 characters followed by "…". Text with no carriage
// return is taken whole.
QString firstLine(const std::string& text) {
    const QString all = QString::fromStdString(text);
    const qsizetype end = all.indexOf(u'\r');
    QString line = end < 0 ? all : all.left(end);
    constexpr qsizetype kShown = 40;
    if (line.size() > kShown) line = line.left(kShown) + QStringLiteral("…");
    return line;
}

// Builds the confirmation for removing one page by listing only what the page holds: its picture,
// tune and sound names, and the first line of its text. When none of these is set, the question
// calls it an empty page.
QString removeQuestion(int page, const core::PageRecord& row) {
    QString holds;
    auto add = [&holds](const char* what, const std::string& value) {
        if (!value.empty())
            holds += QStringLiteral("\n%1：%2")
                         .arg(QString::fromUtf8(what), QString::fromStdString(value));
    };
    add("画像", row.image);
    add("MIDファイル", row.music);
    add("Wavファイル", row.sound);
    if (!row.text.empty()) holds += QStringLiteral("\nテキスト：") + firstLine(row.text);
    if (holds.isEmpty()) return QStringLiteral("%1 ページ（空のページ）を削除しますか？").arg(page);
    return QStringLiteral("%1 ページを削除しますか？\n%2").arg(page).arg(holds);
}

// How many of the pages hold text, a tune or a sound of their own.
QString removeManyQuestion(const core::PageTable& table, const std::vector<int>& pages) {
    // Each test adds 1 or 0. A tune that is only the continuation marker carries on an earlier
    // page's tune, so that page is not counted as having a tune of its own.
    int texts = 0, tunes = 0, sounds = 0;
    for (int p : pages) {
        texts += !table[p].text.empty();
        tunes += !table[p].music.empty() && table[p].music != core::kContinuationMarker;
        sounds += !table[p].sound.empty();
    }
    return QStringLiteral("選んだ %1 ページを削除しますか？\n"
                          "テキストのあるページ：%2\n曲のあるページ：%3\n音のあるページ：%4")
        .arg(pages.size())
        .arg(texts)
        .arg(tunes)
        .arg(sounds);
}

} // namespace

void Folvane::createPageMenu() {
    pageMenu_ = new QMenu(this);
    pageMenu_->setObjectName(QStringLiteral("pageMenu"));
    // Every action is also added to the window itself with a window-wide shortcut context, so its
    // Alt key works whether or not the menu has ever been opened.
    auto add = [this](const char* name, const char* text, QKeySequence keys,
                      void (Folvane::*act)()) {
        auto* action = new QAction(QString::fromUtf8(text), this);
        action->setObjectName(QString::fromUtf8(name));
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, act);
        addAction(action); // the keys work without the menu open
        pageMenu_->addAction(action);
        return action;
    };
    add("insertPage", "ページを挿入", QKeySequence(Qt::ALT | Qt::Key_Insert),
        &Folvane::insertPageShown);
    add("removePage", "ページを削除", QKeySequence(Qt::ALT | Qt::Key_Delete),
        &Folvane::removePageShown);
    pageMenu_->addSeparator();
    add("movePageEarlier", "ページを前へ移動", QKeySequence(Qt::ALT | Qt::Key_PageUp),
        &Folvane::movePageEarlier);
    add("movePageLater", "ページを後ろへ移動", QKeySequence(Qt::ALT | Qt::Key_PageDown),
        &Folvane::movePageLater);
    pageMenu_->addSeparator();
    add("pageList", "ページ一覧…", QKeySequence(Qt::ALT | Qt::Key_L), &Folvane::showPageList);
}

void Folvane::contextMenuEvent(QContextMenuEvent* event) {
    pageMenu_->popup(event->globalPos());
}

// Calls unsound, then keeps the last-stored row before kiroku can overwrite it. Storing is skipped
// only when the boxes are empty and the table row is still a default record.
void Folvane::storeBeforeReorder() {
    unsound();
    lastStoredBefore_ = state_.table[core::kLastStoredRow];
    // A new page left empty is no page to move; anything else is stored first.
    if (!boxesEmpty() || !(state_.table[state_.curPage] == core::PageRecord{})) kiroku();
}

// Refills the boxes from the table row at curPage, then sets the title and writes the draft.
// Callers must set curPage first.
void Folvane::showReordered() {
    loadPage();
    setTitle();
    draftNow();
}

void Folvane::insertPageShown() {
    storeBeforeReorder();
    // The snapshot is taken after the shown page has been stored, and it is handed to
    // pageOperationDone only when the operation goes ahead.
    const core::EditorState before = state_;
    if (!core::insertPage(state_, state_.curPage)) {
        messages_.message(QStringLiteral("ページは %1 ページまでです。"
                                         "ページを挿入するには、先にページを削除してください。")
                              .arg(core::kMaxEditorPage));
        return;
    }
    pageOperationDone(before);
    showReordered();
}

void Folvane::removePageShown() {
    storeBeforeReorder();
    if (removePage(state_.curPage)) showReordered();
}

bool Folvane::removePage(int page) {
    // If the user declines, nothing is changed and false is returned.
    if (!messages_.confirm(removeQuestion(page, state_.table[page]))) return false;
    const core::EditorState before = state_;
    core::removePage(state_, page);
    // The page shown stays shown; when it went, the page after it takes its
    // place, or after the last page the one before.
    if (page < state_.curPage) --state_.curPage;
    // Removing the last page can leave curPage on a row that is now empty. For example, with five
    // pages and page 5 shown, removing page 5 leaves row 5 empty and not blank, so page 4 is
    // shown.
    const int shown = state_.curPage;
    if (shown > 1 && state_.table[shown] == core::PageRecord{} && !state_.blankPages[shown])
        --state_.curPage;
    pageOperationDone(before);
    return true;
}

bool Folvane::removePages(std::vector<int> pages) {
    // Sorting and removing duplicates turn {3,3} into {3}, which takes the single-page path with
    // its detailed question. An empty list returns false.
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    if (pages.size() < 2) return pages.size() == 1 && removePage(pages.front());
    if (!messages_.confirm(removeManyQuestion(state_.table, pages))) return false;
    const core::EditorState before = state_;
    // From the last: the pages before one removed keep their numbers.
    for (auto page = pages.rbegin(); page != pages.rend(); ++page) {
        core::removePage(state_, *page);
        // Each removed page below the shown one moves it down one place. Removing pages 2 and 4
        // while page 6 is shown leaves page 4 shown.
        if (*page < state_.curPage) --state_.curPage;
    }
    // Unlike the single-page case, this steps back as often as needed, because several trailing
    // pages may have gone.
    while (state_.curPage > 1 && state_.table[state_.curPage] == core::PageRecord{} &&
           !state_.blankPages[state_.curPage])
        --state_.curPage;
    pageOperationDone(before);
    return true;
}

void Folvane::showPageList() {
    storeBeforeReorder();
    // The list is made once and then reused. refresh reloads the editor before it redraws the
    // list, so both show the same state.
    if (!pageList_) {
        auto refresh = [this] {
            showReordered();
            pageList_->showPages(state_, core::editorPageCount(state_));
        };
        pageList_ = new PageList(this, {[this, refresh](const std::vector<int>& order) {
                                            const int shown = state_.curPage;
                                            const core::EditorState before = state_;
                                            // When reorderPages refuses the order, nothing is
                                            // recorded and the shown page stays as it was.
                                            if (!core::reorderPages(state_, order)) return;
                                            pageOperationDone(before);
                                            // order[i] is the old number of the page now at
                                            // position i+1, so the shown page is followed to its
                                            // new place. With order {3,1,2} and page 1 shown, page
                                            // 2 becomes the shown page.
                                            for (std::size_t i = 0; i < order.size(); ++i)
                                                if (order[i] == shown)
                                                    state_.curPage =
                                                        static_cast<std::int16_t>(i + 1);
                                            refresh();
                                        },
                                        [this](int page) {
                                            // Jumps to the chosen page and closes the list.
                                            state_.curPage = static_cast<std::int16_t>(page);
                                            showReordered();
                                            pageList_->accept();
                                        },
                                        [this, refresh](int page) {
                                            if (removePage(page)) refresh();
                                        },
                                        [this, refresh](const std::vector<int>& pages) {
                                            if (removePages(pages)) refresh();
                                        },
                                        [this] { undoPageOperation(); },
                                        [this](const std::vector<int>& pages, int quarterTurns) {
                                            turnPages(pages, quarterTurns);
                                        }});
        pageList_->setWindowModality(Qt::WindowModal);
    }
    pageList_->showPages(state_, core::editorPageCount(state_));
}

void Folvane::movePageEarlier() {
    storeBeforeReorder();
    const int page = state_.curPage;
    // Page 1 cannot move earlier. The shown page was still stored by then.
    if (page <= 1) return;
    const core::EditorState before = state_;
    core::movePage(state_, page, page - 1);
    pageOperationDone(before);
    // The shown page follows the page that moved.
    state_.curPage = static_cast<std::int16_t>(page - 1);
    showReordered();
}

void Folvane::movePageLater() {
    storeBeforeReorder();
    const int page = state_.curPage;
    // A page cannot move past the last page in use or past the page limit.
    if (page >= core::editorPageCount(state_) || page >= core::kMaxEditorPage) return;
    const core::EditorState before = state_;
    core::movePage(state_, page, page + 1);
    pageOperationDone(before);
    state_.curPage = static_cast<std::int16_t>(page + 1);
    showReordered();
}

} // namespace folvane
