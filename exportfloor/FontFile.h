#pragma once
// Where the viewer's faces live on disk, for the exports that embed them.
#include <QFont>
#include <filesystem>

namespace exportfloor {

// The file of the face the viewer draws a font with: the family its own font
// substitution settles on, found by that family's name; empty when none.
std::filesystem::path viewerFontFile(const QFont& font);

} // namespace exportfloor
