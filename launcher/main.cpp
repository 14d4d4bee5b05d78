// album-open: opens the album folder or data.pgb it is given in the viewer
// installed beside it. The desktop entry for album files runs it.
#include "launcher/Launcher.h"
#include "widgets/Artwork.h"
#include "widgets/Fonts.h"
#include "widgets/MessageBoxes.h"
#include "widgets/Translations.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    widgets::registerFontSubstitutions();
    widgets::loadJapaneseTranslations(app);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const QString viewer = launcher::viewerBeside(QCoreApplication::applicationDirPath());
    QApplication::setWindowIcon(widgets::viewerIcon());
    widgets::QtMessageBoxes messages(widgets::kViewerCaption, QMessageBox::Warning);
    return launcher::openAlbum(arguments, viewer, messages) ? 0 : 1;
}
