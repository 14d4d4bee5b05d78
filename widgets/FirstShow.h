#pragma once
// Start-up measurement, in builds made for the benchmarks only (the shipped
// programs read no environment variable): when ALBUM_QUIT_AFTER_FIRST_SHOW
// is set, a program prints the moment its first window was first painted
// ("first-show <ns>" on CLOCK_MONOTONIC, to standard output) and quits.
#include <QWidget>

namespace widgets {

inline constexpr char kQuitAfterFirstShow[] = "ALBUM_QUIT_AFTER_FIRST_SHOW";

// Does nothing unless the variable is set; call before showing the window.
void quitAfterFirstShowIfAsked(QWidget* window);

} // namespace widgets
