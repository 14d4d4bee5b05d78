// The viewer album: the cover, then the album window over the real media.
#include "media/Media.h"
#include "media/MediaFiles.h"
#include "viewer/Cover.h"
#include "viewer/ExportRunner.h"
#include "widgets/Artwork.h"
#include "widgets/FirstShow.h"
#include "widgets/Fonts.h"
#include "widgets/Translations.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    widgets::registerFontSubstitutions();
    widgets::loadJapaneseTranslations(app);

    const std::unique_ptr<media::MediaPort> media = media::makeSdlMedia();
    widgets::QtMessageBoxes messages(widgets::kViewerCaption, QMessageBox::Warning);
    viewer::ViewerContext context{*media, messages, media::programDir()};
    context.videoExporter = viewer::findExporter(context.programDir, viewer::kVideoExport);
    context.webExporter = viewer::findExporter(context.programDir, viewer::kWebExport);
    context.pdfExporter = viewer::findExporter(context.programDir, viewer::kPdfExport);
    context.shareProgram = viewer::findExporter(context.programDir, viewer::kShareKind);
    auto* cover = new viewer::表紙(context);
    // Message boxes take the cover's icon; it is decoded once.
    QApplication::setWindowIcon(cover->windowIcon());
    widgets::quitAfterFirstShowIfAsked(cover);
    cover->show();
    const int status = QApplication::exec();
    // The windows hold the media; they go before it does.
    for (QWidget* window : QApplication::topLevelWidgets())
        delete window;
    return status;
}
