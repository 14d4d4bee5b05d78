#pragma once
// A page as the editor stores it: its fields and the line count of its text.
#include "core/AlbumFile.h"
#include "core/PageTable.h"

#include <string>
#include <utility>

namespace testsupport {

inline core::PageRecord storedPage(std::string image, std::string music, std::string sound,
                                   std::string text) {
    core::PageRecord r{std::move(image), std::move(music), std::move(sound), std::move(text), ""};
    r.lineCount = core::countLines(r.text);
    return r;
}

} // namespace testsupport
