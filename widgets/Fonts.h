#pragma once
// The Japanese font families the windows ask for, drawn with free faces.
#include <QFont>
#include <QString>
#include <QStringList>

namespace widgets {

inline const QString kMincho = QStringLiteral("ＭＳ 明朝");
inline const QString kPGothic = QStringLiteral("ＭＳ Ｐゴシック");

// Maps the two family names to IPA fonts, then Noto CJK. Call once at start.
void registerFontSubstitutions();

// The free faces registered for the family, first choice first.
QStringList fontSubstitutes(const QString& family);

// A font of the installed face for the family at the size in points, drawn
// with the face's own hinting.
QFont japaneseFont(const QString& family, qreal pointSize, bool bold = false, bool italic = false);

} // namespace widgets
