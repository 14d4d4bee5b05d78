// Folvane: coming back to the album built in the start folder. The one place
// the editor reads an album file.
#include "core/AlbumFile.h"
#include "core/AlbumLayout.h"
#include "core/AlbumReopen.h"
#include "editor/Folvane.h"
#include "widgets/MessageBoxes.h"

namespace folvane {
namespace {

// Builds the yes-or-no question, filling in the album folder's name and the page count read from
// its file.
QString openQuestion(int pages) {
    return QStringLiteral("「%1」フォルダに %2 ページのアルバムがあります。\n"
                          "このアルバムを開いて、続きを編集しますか？\n\n"
                          "「いいえ」では新しいアルバムを 1 ページ目から作ります。"
                          "作成すると、今のアルバムは置き換えられます。")
        .arg(QString::fromUtf8(core::kAlbumFolderName))
        .arg(pages);
}

} // namespace

void Folvane::offerAlbum() {
    // Without a start folder there is no album file to look for.
    if (state_.startDir.empty()) return;
    const std::filesystem::path file = core::albumFile(state_.startDir);
    const core::AlbumRead read = core::readAlbumFile(file);
    // An album with no page read, or a No to the question, leaves the editor as it started. A
    // partly read album with at least one page is still offered.
    if (read.pageCount < 1 || !messages_.ask(openQuestion(read.pageCount))) return;

    const core::ReopenedAlbum album = core::reopenAlbum(read, core::albumFolder(state_.startDir));
    for (int p = 1; p <= album.pageCount; ++p) {
        const core::PageRecord& row = album.table[p];
        state_.table[p] = row;
        // A page counts as blank only when its picture, tune, sound and text are all empty.
        state_.blankPages[p] =
            row.image.empty() && row.music.empty() && row.sound.empty() && row.text.empty();
    }
    state_.curPage = 1;
    loadPage();
    setTitle();
    draftNow();
    // Read problems and reopen notes are told only after the first page is shown and the draft is
    // written.
    if (!read.ok())
        messages_.message(QString::fromStdString(core::describeReadProblem(read, file.string())));
    if (!album.notes.empty())
        messages_.message(QString::fromStdString(core::describeReopenNotes(album.notes)));
}

} // namespace folvane
