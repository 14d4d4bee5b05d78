#pragma once
// The Japanese font families the windows ask for, drawn with free faces.
#include <QFont>
#include <QString>

namespace widgets {

inline const QString kMincho = QStringLiteral("ＭＳ 明朝");
inline const QString kPGothic = QStringLiteral("ＭＳ Ｐゴシック");

// Maps the two family names to IPA fonts, then Noto CJK. Call once at start.
void registerFontSubstitutions();

// A font of the family at the size in points, Japanese text first.
QFont japaneseFont(const QString& family, qreal pointSize, bool bold = false, bool italic = false);

} // namespace widgets
