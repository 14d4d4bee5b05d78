#include "core/PictureTurn.h"

namespace core {

int normalTurns(int quarterTurns) {
    return ((quarterTurns % 4) + 4) % 4;
}

int turnOf(const PictureTurns& turns, const std::string& path) {
    const auto found = turns.find(path);
    return found == turns.end() ? 0 : normalTurns(found->second);
}

void addTurn(PictureTurns& turns, const std::string& path, int quarterTurns) {
    if (path.empty()) return;
    const int turn = normalTurns(turnOf(turns, path) + quarterTurns);
    if (turn == 0)
        turns.erase(path);
    else
        turns[path] = turn;
}

namespace {

// EXIF orientations in the order of their steps: unmirrored 0 to 3 quarter
// turns, then mirrored 0 to 3.
constexpr int kOrientations[2][4] = {{1, 6, 3, 8}, {2, 7, 4, 5}};

} // namespace

OrientationSteps orientationSteps(int exifOrientation) {
    for (int mirror = 0; mirror < 2; ++mirror)
        for (int turns = 0; turns < 4; ++turns)
            if (kOrientations[mirror][turns] == exifOrientation) return {mirror == 1, turns};
    return {};
}

int exifOrientation(OrientationSteps steps) {
    return kOrientations[steps.mirror ? 1 : 0][normalTurns(steps.quarterTurns)];
}

OrientationSteps composeOrientation(OrientationSteps first, OrientationSteps then) {
    // A mirror image turns the other way: mirroring after a turn of q is the
    // same as a turn of -q after mirroring.
    const int turns = then.mirror ? -first.quarterTurns : first.quarterTurns;
    return {first.mirror != then.mirror, normalTurns(turns + then.quarterTurns)};
}

int turnedOrientation(int exifOrientation, int quarterTurns) {
    return core::exifOrientation(
        composeOrientation(orientationSteps(exifOrientation), {false, normalTurns(quarterTurns)}));
}

} // namespace core
