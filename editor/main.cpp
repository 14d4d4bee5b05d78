// Folvane, the album editor. Started in a folder, it makes the album there.
#include "CommonDialog.h"
#include "FirstShow.h"
#include "Folvane.h"
#include "Fonts.h"
#include "Media.h"
#include "MessageBoxes.h"

#include <QApplication>
#include <QThreadPool>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Folvane"));
    QApplication::setWindowIcon(folvane::programIcon());
    widgets::registerFontSubstitutions();
    // Qt's raster engine spreads a tall gradient fill, the page text's scroll
    // bar, over the global thread pool. Started now, the pool's threads come up
    // while the window is built rather than in the middle of its first paint.
    QThreadPool* pool = QThreadPool::globalInstance();
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        pool->start([] {});

    const std::unique_ptr<media::MediaPort> media = media::makeSdlMedia();
    folvane::FileDialog commonDialog1;
    folvane::QtMessageBoxes messages;
    folvane::Folvane window(*media, commonDialog1, messages);
    widgets::quitAfterFirstShowIfAsked(&window);
    window.show();
    return app.exec();
}
