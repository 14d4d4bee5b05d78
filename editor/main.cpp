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
    QApplication::setWindowIcon(folvane::programIcon());
    widgets::registerFontSubstitutions();

    const std::unique_ptr<media::MediaPort> media = media::makeSdlMedia();
    folvane::FileDialog commonDialog1;
    folvane::QtMessageBoxes messages;
    folvane::Folvane window(*media, commonDialog1, messages);
    widgets::quitAfterFirstShowIfAsked(&window);
    window.show();
    return app.exec();
}
