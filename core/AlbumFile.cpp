#include "core/AlbumFile.h"

#include "core/Cp932.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <system_error>

namespace core {
namespace {

// Reads lines the way the album file defines them.
class LineReader {
  public:
    explicit LineReader(std::string_view bytes) : bytes_(bytes) {}
    bool atEnd() const { return pos_ >= bytes_.size(); }
    int lineNumber() const { return line_; }

    // False when there is no line left to read.
    bool next(std::string_view& line) {
        if (atEnd()) return false;
        std::size_t end = bytes_.find('\r', pos_);
        if (end == std::string_view::npos) end = bytes_.size();
        line = bytes_.substr(pos_, end - pos_);
        pos_ = end;
        if (pos_ < bytes_.size()) {
            ++pos_; // the CR
            if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
        }
        ++line_;
        return true;
    }

  private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
    int line_ = 0;
};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// More text lines than any file readable here holds.
constexpr double kEndlessCount = 1e300;

} // namespace

double countValue(std::string_view line) {
    std::string number;
    bool digits = false, point = false;
    for (char c : line) {
        if (isBlank(c)) continue;
        if ((c == '-' || c == '+') && number.empty()) {
            number += c;
        } else if (c >= '0' && c <= '9') {
            number += c;
            digits = true;
        } else if (c == '.' && !point) {
            number += c;
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return 0;
    // from_chars takes no plus sign and, unlike stod, no locale.
    std::string_view text = number;
    const bool negative = text.front() == '-';
    if (text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc::result_out_of_range) return value;
    // Out of range: a number below 1 underflowed to nothing, any other overflowed.
    const std::string_view whole = text.substr(0, text.find('.'));
    if (whole.find_first_not_of("-0") == std::string_view::npos) return 0;
    return negative ? -1 : kEndlessCount;
}

AlbumRead readAlbum(std::string_view bytes) {
    AlbumRead result;
    LineReader reader(bytes);
    int row = 0;
    while (!reader.atEnd()) {
        ++row;
        const int blockLine = reader.lineNumber() + 1;
        // A block past the table is read all the same, to tell blank lines at the
        // end of a full album from a page too many.
        PageRecord pastTheTable;
        PageRecord& page = row <= kLastRow ? result.pages[row] : pastTheTable;
        std::string_view image, music, sound, count, textLine;
        bool complete =
            reader.next(image) && reader.next(music) && reader.next(sound) && reader.next(count);
        const bool startedText = complete;
        if (complete) {
            double lines = countValue(count);
            for (double i = 1; i <= lines; ++i) {
                if (!reader.next(textLine)) {
                    complete = false;
                    break;
                }
                if (row > kLastRow) continue;
                page.text += decodeCp932(textLine);
                page.text += "\r\n";
            }
        }
        // A hand-edited file often keeps a blank line or two after its last
        // page; four would already be a page of their own.
        if (!complete && !startedText && image.empty() && music.empty() && sound.empty()) {
            page = PageRecord{};
            break;
        }
        if (row > kLastRow) {
            result.problem = ReadProblem::tooManyPages;
            result.line = blockLine;
            break;
        }
        if (!complete) {
            page = PageRecord{};
            result.problem = ReadProblem::endsInsidePage;
            result.line = reader.lineNumber() + 1;
            break;
        }
        page.image = decodeCp932(image);
        page.music = decodeCp932(music);
        page.sound = decodeCp932(sound);
        result.pageCount = static_cast<std::int16_t>(row);
    }
    return result;
}

AlbumRead readAlbumFile(const std::filesystem::path& file) {
    AlbumRead result;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        result.problem = ReadProblem::missing;
        return result;
    }
    // Checked before the open: opening a pipe under that name would wait for ever.
    if (!std::filesystem::is_regular_file(file, ec)) {
        result.problem = ReadProblem::unreadable;
        return result;
    }
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (!ec && size > kMaxAlbumFileBytes) {
        result.problem = ReadProblem::tooLarge;
        return result;
    }
    std::ifstream in(file, std::ios::binary);
    if (ec || !in) {
        result.problem = ReadProblem::unreadable;
        return result;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // A file that shrank while it was read is read as far as it went.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
        result.problem = ReadProblem::unreadable;
        return result;
    }
    return readAlbum(bytes);
}

std::string describeReadProblem(const AlbumRead& read, const std::string& fileName) {
    const std::string at = std::to_string(read.line) + " 行目";
    switch (read.problem) {
    case ReadProblem::none:
        return {};
    case ReadProblem::missing:
        return "アルバムファイル「" + fileName + "」が見つかりません。";
    case ReadProblem::unreadable:
        return "アルバムファイル「" + fileName + "」を読み込めません。";
    case ReadProblem::tooLarge:
        return "アルバムファイル「" + fileName + "」は大きすぎて読み込めません（" +
               std::to_string(kMaxAlbumFileBytes >> 20) + " MB まで）。";
    case ReadProblem::endsInsidePage:
        return "アルバムファイル「" + fileName + "」が " + at + "でページの途中で終わっています。" +
               std::to_string(read.pageCount) + " ページを表示します。";
    case ReadProblem::tooManyPages:
        return "アルバムファイル「" + fileName + "」のページが多すぎます（" + at + "）。初めの " +
               std::to_string(read.pageCount) + " ページを表示します。";
    }
    return {};
}

AlbumFolderRead readAlbumFolder(const std::filesystem::path& folder) {
    AlbumFolderRead album;
    album.dir = folder.string();
    if (album.dir.empty() || album.dir.back() != std::filesystem::path::preferred_separator)
        album.dir += std::filesystem::path::preferred_separator;
    const std::string fileName = album.dir + kAlbumFileName;
    album.read = readAlbumFile(fileName);
    album.problem = describeReadProblem(album.read, fileName);
    return album;
}

namespace {

constexpr std::size_t kStoredTailCharacters = 4;

std::size_t characterCount(std::string_view utf8) {
    std::size_t count = 0;
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

// The name page p gave a path shorter than the four characters: the page's
// digits, then that path (which starts with no digit).
bool isShortStoredName(std::string_view name, const std::string& page) {
    if (name.size() <= page.size() || name.compare(0, page.size(), page) != 0) return false;
    const std::string_view rest = name.substr(page.size());
    return !std::isdigit(static_cast<unsigned char>(rest.front())) &&
           characterCount(rest) < kStoredTailCharacters;
}

} // namespace

std::string storedMediaName(int p, std::string_view path) {
    const std::string page = std::to_string(p);
    const std::size_t separator = path.rfind('/');
    if (separator != std::string_view::npos) {
        const std::string_view name = path.substr(separator + 1);
        const std::string_view folder = path.substr(0, separator);
        const std::string mediaFolder = std::string("/") + kMediaFolderName;
        // A short name in an album's own media folder is this page's copy: it
        // keeps its name, so an album opened and built again is unchanged.
        if (folder.ends_with(mediaFolder) && isShortStoredName(name, page))
            return std::string(name);
    }
    return page + std::string(utf8Tail(path, kStoredTailCharacters));
}

std::string countLines(std::string_view text) {
    std::size_t crs = 0;
    for (char c : text)
        if (c == '\r') ++crs;
    return std::to_string(crs + 1);
}

bool isPlainMediaName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.size() > kMaxMediaNameBytes)
        return false;
    return name.find_first_of(std::string_view("/\\\"\0", 4)) == std::string_view::npos;
}

PageBlock writePage(int p, const PageRecord& row) {
    PageBlock block;
    const std::string page = std::to_string(p) + " ページ";
    auto addName = [&](const std::string& field, bool marker) -> bool {
        std::string name;
        if (marker && field == kContinuationMarker)
            name = field;
        else if (!field.empty())
            name = storedMediaName(p, field);
        EncodeResult encoded = encodeCp932(name);
        if (!encoded.ok()) {
            block.error = page + "：ファイル名「" + name + "」の「" + encoded.unstorable +
                          "」はアルバムファイルに書けません。";
            return false;
        }
        block.bytes += encoded.bytes + "\r\n";
        return true;
    };
    if (!addName(row.image, false) || !addName(row.music, true) || !addName(row.sound, false)) {
        block.bytes.clear();
        return block;
    }
    block.bytes += row.lineCount + "\r\n";
    EncodeResult text = encodeCp932(mapLookAlikes(row.text));
    if (!text.ok()) {
        block.error =
            page + "：テキストの「" + text.unstorable + "」はアルバムファイルに書けません。";
        block.bytes.clear();
        return block;
    }
    block.bytes += text.bytes + "\r\n";
    return block;
}

} // namespace core
