#include "Fonts.h"

#include <QStringList>

namespace widgets {

void registerFontSubstitutions() {
    QFont::insertSubstitutions(kMincho,
                               QStringList{QStringLiteral("IPAMincho"), QStringLiteral("IPA明朝"),
                                           QStringLiteral("Noto Serif CJK JP")});
    QFont::insertSubstitutions(kPGothic, QStringList{QStringLiteral("IPAPGothic"),
                                                     QStringLiteral("IPA Pゴシック"),
                                                     QStringLiteral("Noto Sans CJK JP")});
}

QFont japaneseFont(const QString& family, qreal pointSize, bool bold, bool italic) {
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

} // namespace widgets
