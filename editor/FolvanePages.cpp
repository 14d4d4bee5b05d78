// Folvane: storing the page shown, moving between pages, repeating the media
// of the page stored last.
#include "core/AlbumFile.h"
#include "core/Continuation.h"
#include "editor/Folvane.h"
#include "editor/TextBox.h"

#include <QLabel>

namespace folvane {
namespace {

std::string field(const TextBox* box) {
    return box->text().toStdString();
}

QString boxText(const std::string& field) {
    return QString::fromStdString(field);
}

} // namespace

void Folvane::kiroku() {
    core::PageRecord& row = state_.table[state_.curPage];
    row.image = field(Text1);
    row.music = field(Text2);
    row.sound = field(Text3);
    row.text = field(Text4);
    // Taken from the boxes, so it never holds a marker set below.
    core::PageRecord& last = state_.table[core::kLastStoredRow];
    last.image = row.image;
    last.music = row.music;
    last.sound = row.sound;
    row.lineCount = core::countLines(row.text);
    core::markContinuation(state_.table, state_.curPage);
    if (!boxesEmpty()) state_.blankPages.reset(state_.curPage);
}

bool Folvane::boxesEmpty() const {
    return Text1->isEmpty() && Text2->isEmpty() && Text3->isEmpty() && Text4->isEmpty();
}

bool Folvane::shownPageEmpty() const {
    // A blank page of the album is a page all the same; a page the user
    // emptied is not one yet.
    return boxesEmpty() && !state_.blankPages[state_.curPage];
}

void Folvane::loadPage() {
    const core::PageRecord& row = state_.table[state_.curPage];
    Text1->setText(boxText(row.image));
    Text2->setText(boxText(row.music));
    Text3->setText(boxText(row.sound));
    Text4->setText(boxText(row.text));
    vijyual();
}

void Folvane::setTitle() {
    Label4->setText(QString::number(state_.curPage) + QStringLiteral(" ページ編集"));
}

void Folvane::Command9_Click() {
    unsound();
    if (shownPageEmpty()) return;
    kiroku();
    ++state_.curPage;
    if (state_.curPage > core::kMaxEditorPage) {
        state_.curPage = core::kMaxEditorPage;
        draftNow(); // page 100 was stored
        return;
    }
    loadPage();
    setTitle();
    draftNow();
}

void Folvane::Command11_Click() {
    unsound();
    kiroku();
    --state_.curPage;
    if (state_.curPage <= 0) {
        state_.curPage = 1;
    } else {
        loadPage();
    }
    setTitle();
    draftNow();
}

void Folvane::Label1_DblClick() {
    Text1->setText(boxText(state_.table[core::kLastStoredRow].image));
    vijyual();
}

void Folvane::Label2_DblClick() {
    Text2->setText(boxText(state_.table[core::kLastStoredRow].music));
}

void Folvane::Label3_DblClick() {
    Text3->setText(boxText(state_.table[core::kLastStoredRow].sound));
}

} // namespace folvane
