#include "widgets/Fonts.h"

#include "widgets/StartupSpeed.h"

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

QStringList fontSubstitutes(const QString& family) {
    return faces().value(family);
}

QFont japaneseFont(const QString& family, qreal pointSize, bool bold, bool italic) {
    QFont font(installedFamily(family));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setItalic(italic);
    // The captions are small: with the face's own hinting their strokes sit on
    // whole pixels and stay crisp (and the auto-hinter's survey of the face is
    // spared).
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

} // namespace widgets
