#pragma once
// A JPEG turned without touching its pixels: the EXIF orientation of its copy
// set to the turn composed with the orientation it has, in the markers before
// its scan. The scan, and so every pixel, stays byte for byte.
#include <cstdint>
#include <functional>
#include <string>

namespace photos {

// At most count bytes from offset; fewer where the file ends.
using ReadAt = std::function<std::string(std::int64_t offset, std::int64_t count)>;

struct OrientedJpeg {
    // The file's bytes before its scan, with the orientation set; the file's
    // own bytes from scanAt to its end follow them unchanged.
    std::string head;
    std::int64_t scanAt = 0;
    std::string error; // Japanese, when the markers cannot be read
    bool ok() const { return error.empty(); }
};

// The head of the JPEG read through read (size bytes long) turned clockwise
// by quarterTurns. An EXIF block is added where there is none, and an
// orientation entry where the block has none.
OrientedJpeg orientJpeg(const ReadAt& read, std::int64_t size, int quarterTurns);

} // namespace photos
