#pragma once
// Turning a picture by quarter turns, and the EXIF orientations it meets.
// The eight orientations are the turns and mirror images of a rectangle: each
// is written here as "mirror left to right (or not), then turn clockwise by
// so many quarters", which makes turning one of them a matter of adding.
#include <map>
#include <string>

namespace core {

// What the album's copy of a picture is turned by, clockwise, in quarter
// turns (1 to 3), keyed by the picture's path as the pages name it. A picture
// not named is not turned. Several pages with one picture show it alike.
using PictureTurns = std::map<std::string, int>;

// Quarter turns brought into 0 to 3: -1 (a turn to the left) is 3.
int normalTurns(int quarterTurns);

// The turn kept for path, 0 to 3.
int turnOf(const PictureTurns& turns, const std::string& path);
// Adds quarterTurns (negative: to the left) to path's turn; four give it back.
void addTurn(PictureTurns& turns, const std::string& path, int quarterTurns);

// An EXIF orientation (1 to 8) as the steps that make the stored pixels
// upright: mirrored first when mirror, then turned clockwise.
struct OrientationSteps {
    bool mirror = false;
    int quarterTurns = 0; // 0 to 3
    bool operator==(const OrientationSteps&) const = default;
};

// Anything outside 1 to 8 reads as 1, as readers take a missing or bad tag.
OrientationSteps orientationSteps(int exifOrientation);
int exifOrientation(OrientationSteps steps);

// Steps a, then steps b after it, as one orientation.
OrientationSteps composeOrientation(OrientationSteps first, OrientationSteps then);

// The orientation that shows a picture stored with exifOrientation turned
// clockwise by quarterTurns more.
int turnedOrientation(int exifOrientation, int quarterTurns);

} // namespace core
