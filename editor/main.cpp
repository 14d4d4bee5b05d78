// Folvane, the album editor. Started in a folder, it makes the album there.
#include "editor/CommonDialog.h"
#include "editor/Folvane.h"
#include "media/Media.h"
#include "media/MediaFiles.h"
#include "widgets/FirstShow.h"
#include "widgets/Fonts.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Folvane"));
    widgets::registerFontSubstitutions();

    const std::unique_ptr<media::MediaPort> media = media::makeSdlMedia();
    folvane::FileDialog commonDialog1;
    widgets::QtMessageBoxes messages(QStringLiteral("Folvane"), QMessageBox::NoIcon);
    folvane::Folvane window({*media, commonDialog1, messages, media::programDir()});
    // Dialogs take the window's icon; it is decoded once.
    QApplication::setWindowIcon(window.windowIcon());
    widgets::quitAfterFirstShowIfAsked(&window);
    window.show();
    return app.exec();
}
