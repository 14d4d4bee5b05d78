// The baseline of the start-up benchmark: a Qt Widgets program that shows one
// empty window, and quits after its first paint like the kit's programs do.
#include "widgets/FirstShow.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    widgets::quitAfterFirstShowIfAsked(&window);
    window.show();
    return QApplication::exec();
}
