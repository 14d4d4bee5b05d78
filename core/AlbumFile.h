#pragma once
// The album file data.pgb: one block of lines per page, CP932, CR LF after every line.
#include "core/AlbumLayout.h"
#include "core/PageTable.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace core {

enum class ReadProblem {
    none,
    missing,        // no such file
    unreadable,     // exists but cannot be read
    endsInsidePage, // the file ends before a page's block is complete
    tooManyPages,   // more pages than the table holds; the first 101 are kept
    tooLarge,       // larger than kMaxAlbumFileBytes: nothing is read
};

// An album of 101 pages is kilobytes; a file far beyond that is not read, so
// the decoded table and its copies stay bounded.
inline constexpr std::uintmax_t kMaxAlbumFileBytes = 64u << 20;

struct AlbumRead {
    PageTable pages{};
    std::int16_t pageCount = 0; // complete pages kept
    ReadProblem problem = ReadProblem::none;
    int line = 0; // the line (from 1) where reading failed
    bool ok() const { return problem == ReadProblem::none; }
};

// Reads the bytes of an album file into a table. Lines end at CR LF or at a
// CR not followed by LF; the end is tested only at the top of a block. One to
// three empty lines after the last complete page are no page and no problem.
AlbumRead readAlbum(std::string_view bytes);
AlbumRead readAlbumFile(const std::filesystem::path& file);

// The Japanese text that tells the user what went wrong, naming the file.
std::string describeReadProblem(const AlbumRead& read, const std::string& fileName);

// The album of an album folder, as the exports read it: its data.pgb read, and
// what went wrong told as the viewer tells it (empty when nothing did).
struct AlbumFolderRead {
    std::string dir; // the folder with its trailing separator
    AlbumRead read;
    std::string problem;
};
AlbumFolderRead readAlbumFolder(const std::filesystem::path& folder);

// The numeric value of a count line: the decimal number at its start, blanks
// ignored; a line that does not start with a number gives 0. A number too small
// for a double gives 0, one too large a count no file can fill.
double countValue(std::string_view line);

// Page number p followed by the last four characters of the path (or the whole
// path when it is shorter): the name of the media copy in "sozai".
std::string storedMediaName(int p, std::string_view path);

// One more than the number of CR characters, in decimal digits.
std::string countLines(std::string_view text);

// A stored media name must be a plain file name inside "sozai"; an album from
// elsewhere is untrusted, and a refused name is treated like a missing file.
// Longer than a file system's longest file name, it names no file.
inline constexpr std::size_t kMaxMediaNameBytes = 255;
bool isPlainMediaName(std::string_view name);

// The block of page p in CP932 with CR LF, or the reason it cannot be stored
// (then no bytes): the album file is these blocks of pages 1 to N in order.
struct PageBlock {
    std::string bytes;
    std::string error; // Japanese, names the page; empty when the block was written
    bool ok() const { return error.empty(); }
};
PageBlock writePage(int p, const PageRecord& row);

} // namespace core
