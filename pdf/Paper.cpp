/*
 * Looks up a paper by its --paper name and places a picture and the page number on a landscape
 * sheet, y growing downward: the picture inside the margins, above the foot band.
 */
#include "pdf/Paper.h"

#include <algorithm>

namespace pdf {

std::optional<Paper> paperNamed(std::string_view name) {
    for (const Paper& paper : {kA4, kA5, kLetter})
        if (name == paper.name) return paper;
    return std::nullopt;
}

Placement placeOnSheet(const Paper& paper, double width, double height) {
    const double margin = kMarginMm * kPointsPerMm;
    const double roomWidth = paper.width - 2 * margin;
    const double roomHeight = paper.height - 2 * margin - kFootMm * kPointsPerMm;
    Placement p;
    // On A4 the room is about 785 by 513 points. A 1000 x 500 picture gets scale 0.785, set by the
    // width, and is centred in the height left over.
    p.scale = std::min(roomWidth / width, roomHeight / height);
    p.x = (paper.width - width * p.scale) / 2;
    p.y = margin + (roomHeight - height * p.scale) / 2;
    return p;
}

Rect footOf(const Paper& paper) {
    const double margin = kMarginMm * kPointsPerMm;
    const double foot = kFootMm * kPointsPerMm;
    return {margin, paper.height - margin - foot, paper.width - 2 * margin, foot};
}

} // namespace pdf
