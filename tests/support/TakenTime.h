#pragma once
// Photos with the time they were taken in their EXIF, written by exiftool as
// a camera would, into JPEG, HEIC, PNG and WebP alike.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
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

// The local time zone set to zone (a TZ value) for the life of the object:
// the local time of photos whose EXIF gives no offset.
class InZone {
  public:
    explicit InZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~InZone() {
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    InZone(const InZone&) = delete;
    InZone& operator=(const InZone&) = delete;

  private:
    std::optional<std::string> previous_;
};

} // namespace testsupport
