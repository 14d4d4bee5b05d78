#pragma once
// What makes the windows' first paint quick, kept apart from what they show.
// Each measure gives the same pixels as the plain code; bench/README.md tells
// what each one saves and how it was measured.
#include <QString>
#include <functional>

class QWidget;

namespace widgets {

// Makes a window's controls with makeControls, readied for a quick first paint:
// the window's font stands in for the application's while they are made (a
// text box lays out its empty document in the application's font as it is
// made, loading a face nothing draws), and the vertical scroll bars of its
// text boxes are drawn in bands (BandedScrollBarStyle.h). Every window makes
// its controls through this one call.
void makeControlsForQuickStart(QWidget* window, const std::function<void()>& makeControls);

// The family itself when installed, else the first installed of the faces
// registered for it, else the family. Naming the installed face at once spares
// Qt its search of fontconfig's fallbacks for a family it does not have.
QString installedFamily(const QString& family);

} // namespace widgets
