// Writes album files as the editor writes them, as seeds for the fuzzer.
#include "core/AlbumFile.h"
#include "core/Continuation.h"

#include <fstream>
#include <iostream>

namespace {

// Fills the four text fields, leaves the fifth empty, and derives lineCount from the text, so a
// seed's count agrees with its lines.
core::PageRecord page(std::string image, std::string music, std::string sound, std::string text) {
    core::PageRecord r{std::move(image), std::move(music), std::move(sound), std::move(text), ""};
    r.lineCount = core::countLines(r.text);
    return r;
}

// table is a copy, so the marking done here never changes main's t. A page whose block is not ok
// is reported on stderr, but its bytes are still written. With pages 0, the result is an empty
// file.
void write(const std::string& dir, const std::string& name, core::PageTable table, int pages) {
    std::ofstream file(dir + "/" + name, std::ios::binary);
    for (int p = 1; p <= pages; ++p) {
        core::markContinuation(table, p);
        const core::PageBlock block = core::writePage(p, table[p]);
        if (!block.ok()) std::cerr << "not written: " << name << "\n";
        file << block.bytes;
    }
}

// Files as a hand edit leaves them, which the editor never writes.
void writeBytes(const std::string& dir, const std::string& name, const std::string& bytes) {
    // The stream is a temporary, flushed and closed at the end of the statement. A failed write
    // goes unreported.
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
}

} // namespace

int main(int argc, char** argv) {
    // A wrong argument count exits with 2, before any file is made.
    if (argc != 2) {
        std::cerr << "usage: make_seeds <folder>\n";
        return 2;
    }
    const std::string dir = argv[1];
    core::PageTable t{};
    write(dir, "empty.pgb", t, 0);
    t[1] = page("", "", "", "");
    write(dir, "one-empty-page.pgb", t, 1);
    t[1] = page("/絵/海.jpg", "/曲/a.mid", "", "夏\r\n海");
    t[2] = page("", "/曲/a.mid", "", "");
    // t is reused from one seed to the next: pages 1 and 2 of example.pgb are also the first two
    // of five-pages.pgb.
    write(dir, "example.pgb", t, 2);
    t[3] = page("/p/photo.jpeg", "/曲/b.mid", "/s/rec.wav", "一行目\r\n二行目\r\n");
    t[4] = page("/p/x.gif", "/曲/b.mid", "", "true\r\n3\r\n");
    t[5] = page("/p/y.bmp", "", "/s/z.wav", "ｱﾙﾊﾞﾑ ①～");
    write(dir, "five-pages.pgb", t, 5);
    // All 100 pages are overwritten here, so nothing from the earlier seeds remains.
    for (int p = 1; p <= 100; ++p)
        t[p] = page("/p/" + std::to_string(p) + ".jpg", "", "", "p");
    write(dir, "hundred-pages.pgb", t, 100);

    // Each hand-edited seed starts with this same well-formed page. The seeds differ only in what
    // follows it: a 400-digit fraction, a 400-digit number or its negative, or three empty lines.
    const std::string good = "1.jpg\r\n1.mid\r\n\r\n1\r\nx\r\n";
    writeBytes(dir, "count-underflow.pgb",
               good + "\r\n\r\n\r\n0." + std::string(400, '0') + "1\r\n\r\n\r\n\r\n1\r\nb\r\n");
    writeBytes(dir, "count-overflow.pgb",
               good + "\r\n\r\n\r\n" + std::string(400, '9') + "\r\na\r\n\r\n\r\n1\r\nb\r\n");
    writeBytes(dir, "count-overflow-negative.pgb",
               good + "\r\n\r\n\r\n-" + std::string(400, '9') + "\r\n\r\n\r\n\r\n1\r\nb\r\n");
    writeBytes(dir, "trailing-empty-lines.pgb", good + "\r\n\r\n\r\n");
    return 0;
}
