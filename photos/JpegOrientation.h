#pragma once
// A JPEG turned without touching its pixels: the EXIF orientation of its copy
// set to the turn composed with the orientation it has, in the markers before
// its scan. The scan, and so every pixel, stays byte for byte.
#include "formats/Bytes.h"

#include <cstdint>
#include <string>

namespace photos {

struct OrientedJpeg {
    // The file's bytes before its scan, with the orientation set; the file's
    // own bytes from scanAt to its end follow them unchanged.
    std::string head;
    std::int64_t scanAt = 0;
    std::string error; // Japanese, when the markers cannot be read
    bool ok() const { return error.empty(); }
};

// The head of the JPEG file turned clockwise by quarterTurns. An EXIF block is
// added where there is none, and an orientation entry where the block has none.
OrientedJpeg orientJpeg(const formats::Bytes& file, int quarterTurns);

} // namespace photos
