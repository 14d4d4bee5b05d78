/*
 * Carries out the two start-up measures declared in StartupSpeed.h. The first swaps the
 * application font around the making of a window's controls. The second resolves a font family to
 * an installed face, keeping the answer in a static table for the rest of the run.
 */
#include "widgets/StartupSpeed.h"

#include "widgets/BandedScrollBarStyle.h"
#include "widgets/Fonts.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontDatabase>
#include <QHash>
#include <QStringList>
#include <QWidget>

namespace widgets {

void makeControlsForQuickStart(QWidget* window, const std::function<void()>& makeControls) {
    const QFont applicationFont = QApplication::font();
    QApplication::setFont(window->font());
    makeControls();
    QApplication::setFont(applicationFont);
    // This runs after makeControls, so every scroll area the window holds by then gets banded
    // vertical bars, except those whose bars are always off.
    for (QAbstractScrollArea* area : window->findChildren<QAbstractScrollArea*>())
        if (area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            drawVerticalScrollBarInBands(area);
}

QString installedFamily(const QString& family) {
    // Looked up in the list of families rather than with hasFamily, which runs
    // fontconfig's alias rules on every call.
    static QHash<QString, QString> resolved;
    const auto known = resolved.constFind(family);
    if (known != resolved.cend()) return *known;
    const QStringList installed = QFontDatabase::families();
    const auto isInstalled = [&installed](const QString& name) {
        return installed.contains(name, Qt::CaseInsensitive);
    };
    // This stays the family itself when neither it nor any substitute is installed.
    QString face = family;
    if (!isInstalled(family)) {
        for (const QString& substitute : fontSubstitutes(family)) {
            if (isInstalled(substitute)) {
                face = substitute;
                break;
            }
        }
    }
    // Misses are cached too, so an absent family is searched for only once.
    resolved.insert(family, face);
    return face;
}

} // namespace widgets
