#pragma once
// The photos' JPEG data goes from the stored files into the finished PDF once,
// copied from file to file by the kernel as cp copies: cairo's draft carries,
// for each photo, a placeholder of a few dozen bytes (a comment naming the
// photo, then the file's own frame header, from which cairo writes the
// image's size and colours); the pass that finishes the document gives each
// placeholder's stream the stored file's length, and where the writer puts
// that stream the output takes the file's bytes. No photo is ever held whole
// in memory, nor read into it.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

class QPDF;

namespace pdf {

// A stored JPEG as it was admitted: its file, what tells that file's bytes
// from any others put under its name since, and its frame header (the SOFn
// segment, as cairo finds it).
struct JpegSource {
    std::filesystem::path file;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{}; // st_mtim, st_ctim
    std::string frameHeader;
};

// What the writing of the finished document looks at as it goes: the cancel,
// between chunks of the copy and of the sync, and how far it is (0 to 1).
struct WriteWatch {
    const std::atomic<bool>* cancel = nullptr;
    std::function<void(double)> progress;
};

class PhotoStreams {
  public:
    PhotoStreams();
    // The bytes cairo is given as the photo's JPEG data.
    std::string placeholder(JpegSource source);
    // Every placeholder in pdf made its stored file's stream, the file's
    // bytes to be copied in by write(); false with why when a placeholder is
    // missing or unknown.
    bool fill(QPDF& pdf, std::string* error) const;
    // Writes pdf, filled, to output: each photo's bytes copied from its file,
    // read only as it was admitted (a file changed since fails the write),
    // then the output's bytes sent to the disk. expectedBytes: about the
    // output's size, for the progress. Throws std::exception with why, also
    // when the cancel came.
    void write(QPDF& pdf, const std::filesystem::path& output, std::uintmax_t expectedBytes,
               const WriteWatch& watch) const;
    // The bytes of the photos' files.
    std::uintmax_t bytes() const;

  private:
    std::string dataMark() const; // the start of a photo's stream as fill() leaves it

    std::string tag_; // this document's mark on its placeholders
    std::vector<JpegSource> sources_;
};

// Why an exception a library threw failed the document, for a message: its
// own words, or that memory ran out.
std::string failureOf(const std::exception& e);

// The frame header of the JPEG in the file open as fd, size bytes long, found
// as cairo finds it (markers from the start, each segment skipped by its
// length, the first SOFn taken); empty when cairo could not take it as a JPEG
// (no such segment, or not 1, 3 or 4 colour components).
std::string jpegFrameHeader(int fd, off_t size);

} // namespace pdf
