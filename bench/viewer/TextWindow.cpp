// The second baseline of the start-up benchmark: a Qt Widgets program that
// shows one line of Japanese text in a text box, with the fonts the kit's
// programs use, and quits after its first paint like they do. Unlike the empty
// window it pays for setting up the fonts and laying out text, which every
// window with text pays.
#include "widgets/FirstShow.h"
#include "widgets/Fonts.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    widgets::registerFontSubstitutions();
    QWidget window;
    window.setFont(widgets::japaneseFont(widgets::kPGothic, 9));
    auto* box = new QPlainTextEdit(QStringLiteral("春の庭に薔薇が咲きました。"), &window);
    box->setFont(widgets::japaneseFont(widgets::kMincho, 12));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(box);
    widgets::quitAfterFirstShowIfAsked(&window);
    window.show();
    return QApplication::exec();
}
