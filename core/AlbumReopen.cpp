/*
 * Turns an album read from data.pgb into editor rows, and gathers notes on what the user should
 * check. reopenAlbum maps each stored media name through mediaFile and the exists callback. It
 * adds a note for each refused or missing name and for each page past kMaxEditorPage. The notes
 * come out grouped by page in ascending order. describeReopenNotes relies on that order to list
 * each page once, in a single Japanese message.
 */
#include "core/AlbumReopen.h"

#include "core/AlbumLayout.h"
#include "core/PageRules.h"

#include <set>
#include <system_error>

namespace core {
namespace {

// A message box stays on the screen: the pages after these are named in one line.
constexpr std::size_t kListedPages = 20;
// A name longer than this many characters is cut and ends in an ellipsis.
constexpr std::size_t kShownNameCharacters = 60;

const char* fieldWord(MediaField field) {
    switch (field) {
    case MediaField::image:
        return "画像";
    case MediaField::music:
        return "MIDI ファイル";
    case MediaField::sound:
        return "WAV ファイル";
    }
    return "";
}

// The first characters of a name from elsewhere, which may be of any length.
std::string shortName(const std::string& name) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Continuation bytes (10xxxxxx) start no character. The cut falls at the lead byte of the
        // 61st character, so no multibyte character is split.
        if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue;
        if (++characters > kShownNameCharacters) return name.substr(0, i) + "…";
    }
    return name;
}

std::string noteText(const ReopenNote& note) {
    switch (note.kind) {
    case ReopenNote::refusedName:
        return std::string(fieldWord(note.field)) + "の名前「" + shortName(note.name) +
               "」は使えないため、空にしました。";
    case ReopenNote::missingMedia:
        return std::string(fieldWord(note.field)) + "「" + shortName(note.name) + "」が「" +
               kMediaFolderName + "」にありません。";
    case ReopenNote::pageLeftOut:
        return "編集できるのは " + std::to_string(kMaxEditorPage) +
               " ページまでのため、開いていません。";
    }
    return {};
}

std::string kindWord(ReopenNote::Kind kind) {
    switch (kind) {
    case ReopenNote::refusedName:
        return "使えない名前";
    case ReopenNote::missingMedia:
        return std::string("「") + kMediaFolderName + "」にないファイル";
    case ReopenNote::pageLeftOut:
        return "開いていないページ";
    }
    return "";
}

} // namespace

bool isMediaFile(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec);
}

// Removes only one final CR LF: "a\r\nb\r\n" becomes "a\r\nb", and text without one is returned
// unchanged.
std::string joinedLines(const std::string& readText) {
    if (readText.size() >= 2 && readText.compare(readText.size() - 2, 2, "\r\n") == 0)
        return readText.substr(0, readText.size() - 2);
    return readText;
}

ReopenedAlbum reopenAlbum(const AlbumRead& read, const std::filesystem::path& albumDir,
                          const MediaExists& exists) {
    ReopenedAlbum album;
    // Pages beyond kMaxEditorPage are not copied; the loop after this one notes each of them
    // instead.
    album.pageCount = std::min<int>(read.pageCount, kMaxEditorPage);
    for (int p = 1; p <= album.pageCount; ++p) {
        const PageRecord& page = read.pages[p];
        PageRecord& row = album.table[p];
        // An empty name gives an empty field and no note. A refused name gives an empty field and
        // a refusedName note. A plain name keeps its path even when the file is missing, with a
        // missingMedia note.
        auto path = [&](const std::string& name, MediaField field) -> std::string {
            if (name.empty()) return {};
            const std::optional<std::filesystem::path> file = mediaFile(albumDir, name);
            if (!file) {
                album.notes.push_back({p, ReopenNote::refusedName, field, name});
                return {};
            }
            if (!exists(*file)) album.notes.push_back({p, ReopenNote::missingMedia, field, name});
            return file->string();
        };
        row.image = path(page.image, MediaField::image);
        // The continuation marker is kept as it stands rather than looked up as a file name.
        row.music =
            page.music == kContinuationMarker ? page.music : path(page.music, MediaField::music);
        row.sound = path(page.sound, MediaField::sound);
        row.text = joinedLines(page.text);
        // countLines yields one more than the number of CRs, so "a\r\nb" has the count "2".
        row.lineCount = countLines(row.text);
    }
    // These notes come after those of every kept page, so the notes stay in page order.
    for (int p = album.pageCount + 1; p <= read.pageCount; ++p)
        album.notes.push_back({p, ReopenNote::pageLeftOut});
    return album;
}

std::string describeReopenNotes(const std::vector<ReopenNote>& notes) {
    if (notes.empty()) return {};
    std::string text = "アルバムを開きました。次のページを確かめてください。\n";
    std::vector<int> laterPages;
    std::set<ReopenNote::Kind> laterKinds;
    std::size_t listed = 0;
    // i advances only in the inner loops: each pass consumes all the adjacent notes of one page.
    for (std::size_t i = 0; i < notes.size();) {
        const int page = notes[i].page;
        // Once 20 pages are listed, the rest are only collected. With 25 noted pages, 20 get a
        // line each, and one final line names the other 5 through pageList along with the kinds
        // among them.
        if (listed == kListedPages) {
            laterPages.push_back(page);
            for (; i < notes.size() && notes[i].page == page; ++i)
                laterKinds.insert(notes[i].kind);
            continue;
        }
        ++listed;
        text += "\n・" + std::to_string(page) + " ページ：";
        for (; i < notes.size() && notes[i].page == page; ++i)
            text += noteText(notes[i]);
    }
    if (!laterPages.empty()) {
        text += "\n・" + pageList(laterPages) + " ページ：";
        bool first = true;
        // The set yields each kind once, in enum order.
        for (ReopenNote::Kind kind : laterKinds) {
            if (!first) text += "、";
            text += kindWord(kind);
            first = false;
        }
        text += "があります。";
    }
    return text;
}

} // namespace core
