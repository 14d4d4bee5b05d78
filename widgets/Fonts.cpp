#include "Fonts.h"

#include <QFontDatabase>
#include <QHash>
#include <QStringList>

namespace widgets {
namespace {

// Free faces drawn in place of each family, first choice first.
const QHash<QString, QStringList>& faces() {
    static const QHash<QString, QStringList> table{
        {kMincho,
         {QStringLiteral("IPAMincho"), QStringLiteral("IPA明朝"),
          QStringLiteral("Noto Serif CJK JP")}},
        {kPGothic,
         {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"),
          QStringLiteral("Noto Sans CJK JP")}},
    };
    return table;
}

} // namespace

void registerFontSubstitutions() {
    for (auto it = faces().cbegin(); it != faces().cend(); ++it)
        QFont::insertSubstitutions(it.key(), it.value());
}

QString installedFamily(const QString& family) {
    // Asked for a family it does not have, Qt consults fontconfig's fallbacks
    // for every script and style of the text before it tries the substitutes,
    // a few milliseconds per font at start-up, and ends on the first installed
    // substitute. Naming that face at once skips the search. The installed
    // families are looked up in the list rather than with hasFamily, which
    // runs fontconfig's alias rules on every call.
    static QHash<QString, QString> resolved;
    const auto known = resolved.constFind(family);
    if (known != resolved.cend()) return *known;
    const QStringList installed = QFontDatabase::families();
    const auto isInstalled = [&installed](const QString& name) {
        return installed.contains(name, Qt::CaseInsensitive);
    };
    QString face = family;
    if (!isInstalled(family)) {
        for (const QString& substitute : faces().value(family)) {
            if (isInstalled(substitute)) {
                face = substitute;
                break;
            }
        }
    }
    resolved.insert(family, face);
    return face;
}

QFont japaneseFont(const QString& family, qreal pointSize, bool bold, bool italic) {
    QFont font(installedFamily(family));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setItalic(italic);
    // The captions are small. With the face's own hinting their strokes sit
    // on whole pixels and stay crisp; the desktop's usual slight hinting runs
    // the auto-hinter instead, which leaves them soft, and which first
    // surveys every character of the face, thousands in a Japanese one.
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

} // namespace widgets
