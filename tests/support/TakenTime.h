#pragma once
// Photos with the time they were taken in their EXIF, written by exiftool as
// a camera would, into JPEG, HEIC, PNG and WebP alike.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

// Sets DateTimeOriginal ("YYYY:MM:DD HH:MM:SS") and, when not empty,
// OffsetTimeOriginal and SubSecTimeOriginal in place; false when exiftool fails.
inline bool writeTakenTime(const std::filesystem::path& file, const std::string& original,
                           const std::string& offset = {}, const std::string& subSec = {}) {
    std::string command = "exiftool -q -q -overwrite_original '-DateTimeOriginal=" + original + "'";
    if (!offset.empty()) command += " '-OffsetTimeOriginal=" + offset + "'";
    if (!subSec.empty()) command += " '-SubSecTimeOriginal=" + subSec + "'";
    command += " '" + file.string() + "' >/dev/null";
    return std::system(command.c_str()) == 0;
}

} // namespace testsupport
