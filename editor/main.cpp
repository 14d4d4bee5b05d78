// Folvane, the album editor. Started in a folder, it makes the album there.
#include "CommonDialog.h"
#include "FirstShow.h"
#include "Folvane.h"
#include "Fonts.h"
#include "Media.h"
#include "MessageBoxes.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Folvane"));
    widgets::registerFontSubstitutions();

    const std::unique_ptr<media::MediaPort> media = media::makeSdlMedia();
    folvane::FileDialog commonDialog1;
    folvane::QtMessageBoxes messages;
    folvane::Folvane window(*media, commonDialog1, messages);
    // Dialogs take the window's icon; it is decoded once.
    QApplication::setWindowIcon(window.windowIcon());
    widgets::quitAfterFirstShowIfAsked(&window);
    window.show();
    return app.exec();
}
