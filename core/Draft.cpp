/*
 * Saves and restores the editor's draft. writeDraft serialises the page rows, blank pages, four
 * boxes, turns and recording as length-prefixed records. sealDraft then appends a line holding a
 * hash of everything before it. readDraft checks the heading, the version and that seal before
 * readRecords parses the body. Any failure in the records leaves an empty Draft marked corrupt.
 * The same hash also names each start folder's draft file.
 */
#include "core/Draft.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

namespace core {
namespace {

// A draft is a heading line, then one line per record: a key and its fields,
// each field its length in bytes, a colon and the bytes, so any text passes
// unchanged. The closing line holds a check of every byte before it.
constexpr std::string_view kHeading = "Folvane draft ";
constexpr std::string_view kEnd = "end ";

// A 64-bit hash over every byte, used both to seal drafts and to name them, so a given start
// folder always gets the same stem.
std::uint64_t check(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Sixteen lowercase hex digits, zero-padded: 255 becomes "00000000000000ff". The buffer holds the
// sixteen digits and the terminating NUL.
std::string hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

class Writer {
  public:
    // Appends the key raw: a key must hold no space or line break, or the Reader splits it.
    Writer& key(std::string_view key) {
        out_ += key;
        return *this;
    }
    // "abc" becomes " 3:abc". The stated length lets the bytes hold spaces, colons and line
    // breaks.
    Writer& field(std::string_view bytes) {
        out_ += ' ';
        out_ += std::to_string(bytes.size());
        out_ += ':';
        out_ += bytes;
        return *this;
    }
    Writer& field(std::int64_t number) { return field(std::to_string(number)); }
    void endLine() { out_ += '\n'; }
    std::string& bytes() { return out_; }

  private:
    std::string out_;
};

// A cursor over a draft body: key, then its fields, then endLine, in that order for each record.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : in_(bytes) {}
    bool atEnd() const { return pos_ >= in_.size(); }
    std::optional<std::string_view> key() {
        const std::size_t end = in_.find_first_of(" \n", pos_);
        // A key with no space or line break after it means the body ends mid-record; readRecords
        // then gives up.
        if (end == std::string_view::npos) return std::nullopt;
        std::string_view k = in_.substr(pos_, end - pos_);
        pos_ = end;
        return k;
    }
    // The next field of the line, or nothing at the line's end.
    std::optional<std::string_view> field() {
        if (pos_ >= in_.size() || in_[pos_] != ' ') return std::nullopt;
        const std::size_t colon = in_.find(':', pos_ + 1);
        if (colon == std::string_view::npos) return std::nullopt;
        std::size_t length = 0;
        const char* first = in_.data() + pos_ + 1;
        const char* last = in_.data() + colon;
        const auto [ptr, ec] = std::from_chars(first, last, length);
        // Rejects a length that is not bare digits, that overflows, or that reaches past the end.
        // Reading " 3:abc" yields "abc" and leaves the cursor just after the c.
        if (ec != std::errc() || ptr != last || length > in_.size() - colon - 1)
            return std::nullopt;
        pos_ = colon + 1 + length;
        return in_.substr(colon + 1, length);
    }
    std::optional<std::int64_t> number() {
        const auto text = field();
        if (!text) return std::nullopt;
        std::int64_t value = 0;
        const auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
        // The whole field must be the number: "12x" is rejected.
        if (ec != std::errc() || ptr != text->data() + text->size()) return std::nullopt;
        return value;
    }
    bool endLine() {
        if (pos_ >= in_.size() || in_[pos_] != '\n') return false;
        ++pos_;
        return true;
    }

  private:
    std::string_view in_;
    std::size_t pos_ = 0;
};

bool isPage(std::int64_t p) {
    return p >= 1 && p <= kMaxEditorPage;
}

// A row holds something when any field differs from a default PageRecord.
bool rowHolds(const PageRecord& row) {
    return !(row == PageRecord{});
}

// The records of a draft whose closing line checked out.
bool readRecords(std::string_view body, Draft& draft) {
    Reader in(body);
    bool sawPage = false;
    // Counts box records: a fifth is rejected at once and fewer than four at the end, so exactly
    // four are needed.
    int box = 0;
    while (!in.atEnd()) {
        const auto key = in.key();
        if (!key) return false;
        if (*key == "saved") {
            const auto t = in.number();
            if (!t) return false;
            draft.savedAt = *t;
        } else if (*key == "start") {
            const auto dir = in.field();
            if (!dir) return false;
            draft.state.startDir = std::string(*dir);
        } else if (*key == "page") {
            const auto p = in.number();
            if (!p || !isPage(*p)) return false;
            draft.state.curPage = static_cast<std::int16_t>(*p);
            sawPage = true;
        } else if (*key == "row") {
            const auto p = in.number();
            // Besides pages, the row kLastStoredRow is accepted, as writeDraft may write it.
            if (!p || !(isPage(*p) || *p == kLastStoredRow)) return false;
            PageRecord& row = draft.state.table[static_cast<std::size_t>(*p)];
            // The five fields in the same order that writeDraft writes them.
            for (std::string* f : {&row.image, &row.music, &row.sound, &row.text, &row.lineCount}) {
                const auto value = in.field();
                if (!value) return false;
                *f = std::string(*value);
            }
        } else if (*key == "blank") {
            const auto p = in.number();
            if (!p || !isPage(*p)) return false;
            draft.state.blankPages.set(static_cast<std::size_t>(*p));
        } else if (*key == "box") {
            if (box == 4) return false;
            const auto value = in.field();
            if (!value) return false;
            draft.boxes[static_cast<std::size_t>(box++)] = std::string(*value);
        } else if (*key == "turn") {
            const auto path = in.field();
            const auto quarters = in.number();
            // Needs a non-empty path and 1 to 3 quarter turns; the writer leaves out empty paths
            // and turns whose normal form is 0.
            if (!path || path->empty() || !quarters || *quarters < 1 || *quarters > 3) return false;
            draft.state.turns[std::string(*path)] = static_cast<int>(*quarters);
        } else if (*key == "recording") {
            const auto file = in.field();
            if (!file || file->empty()) return false;
            draft.recording = std::string(*file);
        } else {
            return false;
        }
        // Each record must end its line right after its fields; an extra field makes the draft
        // corrupt.
        if (!in.endLine()) return false;
    }
    // A body without a page record is corrupt even if everything else read.
    return sawPage && box == 4;
}

} // namespace

bool Draft::operator==(const Draft& other) const {
    return state.table == other.state.table && state.blankPages == other.state.blankPages &&
           state.curPage == other.state.curPage && state.startDir == other.state.startDir &&
           state.turns == other.state.turns && boxes == other.boxes && savedAt == other.savedAt &&
           recording == other.recording;
}

// Only a draft holding just startDir, savedAt and defaults holds no work. Any stored row, blank
// page, non-empty box, a current page past 1 or a recording counts.
bool holdsWork(const Draft& draft) {
    for (int p = 1; p <= kMaxEditorPage; ++p)
        if (rowHolds(draft.state.table[p]) || draft.state.blankPages[p]) return true;
    for (const std::string& box : draft.boxes)
        if (!box.empty()) return true;
    return draft.state.curPage > 1 || !draft.recording.empty();
}

// The highest page above the current one whose row holds something, else the current page: with
// curPage 3 and row 7 filled, 7.
int draftPageCount(const Draft& draft) {
    int count = draft.state.curPage;
    for (int p = kMaxEditorPage; p > count; --p)
        if (rowHolds(draft.state.table[p])) return p;
    return count;
}

std::string writeDraft(const Draft& draft) {
    Writer out;
    // A draft without turns is written as version 2; one with turns as kDraftVersion.
    const int version = draft.state.turns.empty() ? 2 : kDraftVersion;
    out.key(kHeading).key(std::to_string(version)).endLine();
    out.key("saved").field(draft.savedAt).endLine();
    out.key("start").field(draft.state.startDir).endLine();
    out.key("page").field(draft.state.curPage).endLine();
    // Goes up to kRowCount - 1, which covers rows past kMaxEditorPage; only rows that hold
    // something are written.
    for (int p = 1; p < kRowCount; ++p) {
        const PageRecord& row = draft.state.table[p];
        if (!rowHolds(row)) continue;
        out.key("row").field(p);
        for (const std::string* f : {&row.image, &row.music, &row.sound, &row.text, &row.lineCount})
            out.field(*f);
        out.endLine();
    }
    for (int p = 1; p <= kMaxEditorPage; ++p)
        if (draft.state.blankPages[p]) out.key("blank").field(p).endLine();
    for (const std::string& box : draft.boxes)
        out.key("box").field(box).endLine();
    for (const auto& [path, quarters] : draft.state.turns)
        if (!path.empty() && normalTurns(quarters) != 0)
            out.key("turn").field(path).field(normalTurns(quarters)).endLine();
    if (!draft.recording.empty()) out.key("recording").field(draft.recording).endLine();
    return sealDraft(std::move(out.bytes()));
}

// The hash covers the heading and every record; readDraft recomputes it over the same bytes.
std::string sealDraft(std::string bytes) {
    const std::uint64_t sum = check(bytes);
    bytes += kEnd;
    bytes += hex(sum);
    bytes += '\n';
    return bytes;
}

DraftRead readDraft(std::string_view bytes) {
    DraftRead read;
    const std::size_t headingEnd = bytes.find('\n');
    if (bytes.substr(0, kHeading.size()) != kHeading) {
        // A file cut short inside its heading is still recognisably ours.
        const bool prefix = kHeading.substr(0, bytes.size()) == bytes;
        read.problem = prefix ? DraftProblem::cutShort : DraftProblem::corrupt;
        return read;
    }
    if (headingEnd == std::string_view::npos) {
        read.problem = DraftProblem::cutShort;
        return read;
    }
    int version = 0;
    const std::string_view versionText =
        bytes.substr(kHeading.size(), headingEnd - kHeading.size());
    const auto [ptr, ec] =
        std::from_chars(versionText.data(), versionText.data() + versionText.size(), version);
    // The version must be a positive decimal with nothing else on the heading line.
    if (ec != std::errc() || ptr != versionText.data() + versionText.size() || version < 1) {
        read.problem = DraftProblem::corrupt;
        return read;
    }
    // A newer version is reported before the seal is checked.
    if (version > kDraftVersion) {
        read.problem = DraftProblem::newerVersion;
        return read;
    }
    // The closing line: "end ", sixteen hex digits, a line break.
    constexpr std::size_t kEndLine = kEnd.size() + 16 + 1;
    // There must be room for the heading line and the closing line, and the closing line must
    // start with "end ".
    if (bytes.size() < headingEnd + 1 + kEndLine || bytes.back() != '\n' ||
        bytes.substr(bytes.size() - kEndLine, kEnd.size()) != kEnd) {
        read.problem = DraftProblem::cutShort;
        return read;
    }
    const std::string_view signedPart = bytes.substr(0, bytes.size() - kEndLine);
    // The records are parsed only when the sealed hash matches the hash of everything before the
    // closing line.
    if (bytes.substr(bytes.size() - kEndLine + kEnd.size(), 16) != hex(check(signedPart)) ||
        !readRecords(signedPart.substr(headingEnd + 1), read.draft)) {
        // Clears whatever readRecords had already filled in before it failed.
        read.draft = Draft{};
        read.problem = DraftProblem::corrupt;
    }
    return read;
}

std::string draftFolder(const char* xdgStateHome, const char* home) {
    // Only absolute values are used: the XDG state folder first, then ~/.local/state. With
    // neither, the result is empty.
    if (xdgStateHome && xdgStateHome[0] == '/') return std::string(xdgStateHome) + "/folvane";
    if (home && home[0] == '/') return std::string(home) + "/.local/state/folvane";
    return {};
}

// "draft-" followed by sixteen hex digits of the folder's hash.
std::string draftStem(const std::string& startDir) {
    return "draft-" + hex(check(startDir));
}

// Empty for no problem; otherwise it names the file the unread draft was kept as.
std::string describeDraftProblem(DraftProblem problem, const std::string& keptAs) {
    std::string why;
    switch (problem) {
    case DraftProblem::none:
        return {};
    case DraftProblem::cutShort:
        why = "途中で切れている";
        break;
    case DraftProblem::corrupt:
        why = "壊れている";
        break;
    case DraftProblem::newerVersion:
        why = "新しい版の Folvane で書かれた";
        break;
    }
    return "前回の編集の下書きは" + why + "ため、読み込めませんでした。\n下書きは「" + keptAs +
           "」として残してあります。\n新しく編集を始めます。";
}

} // namespace core
