// Folvane, the album editor. Started in a folder, it makes the album there.
#include "core/Draft.h"
#include "editor/CommonDialog.h"
#include "editor/Folvane.h"
#include "media/Media.h"
#include "media/MediaFiles.h"
#include "widgets/FirstShow.h"
#include "widgets/Fonts.h"
#include "widgets/MessageBoxes.h"
#include "widgets/Translations.h"

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Folvane"));
    widgets::registerFontSubstitutions();
    widgets::loadJapaneseTranslations(app);

    const std::unique_ptr<media::MediaPort> media = media::makeSdlMedia();
    folvane::FileDialog commonDialog1;
    widgets::QtMessageBoxes messages(QStringLiteral("Folvane"), QMessageBox::NoIcon);
    // The only environment the editor reads: where its drafts are kept.
    const std::string drafts =
        core::draftFolder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
    folvane::Folvane window({*media, commonDialog1, messages, media::programDir(), drafts});
    // Dialogs take the window's icon; it is decoded once.
    QApplication::setWindowIcon(window.windowIcon());
    widgets::quitAfterFirstShowIfAsked(&window);
    window.show();
    return app.exec();
}
