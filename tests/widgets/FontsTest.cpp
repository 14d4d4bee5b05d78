// The windows ask for the installed face of each family, so Qt never searches
// fontconfig's fallbacks for a family it does not have.
#include "widgets/Fonts.h"
#include "widgets/StartupSpeed.h"

#include <QFontInfo>
#include <gtest/gtest.h>

namespace widgets::test {
namespace {

// installedFamily maps a family name to the face it is drawn with and leaves every other name
// unchanged.
TEST(InstalledFamily, NamesTheFaceTheFamilyIsDrawnWith) {
    struct Case {
        const char* what;
        QString family;
        QString face;
    };
    const Case cases[] = {
        {"the Gothic goes to its IPA face", kPGothic, QStringLiteral("IPAPGothic")},
        {"the Mincho goes to its IPA face", kMincho, QStringLiteral("IPAMincho")},
        {"an installed family stays", QStringLiteral("IPAGothic"), QStringLiteral("IPAGothic")},
        {"a family without faces of ours stays for Qt to resolve",
         QStringLiteral("No Such Family 7f3a"), QStringLiteral("No Such Family 7f3a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(installedFamily(c.family), c.face);
    }
}

// A font from japaneseFont, bold and italic, must resolve to the same family and pixel size as a
// plain QFont of that family at the same point size.
TEST(InstalledFamily, FontsDrawWithTheSameFaceAsTheSubstitutionWould) {
    for (const QString& family : {kPGothic, kMincho}) {
        QFont asked(family);
        // The same 9.75 points on both sides, so the pixel sizes can be compared directly.
        asked.setPointSizeF(9.75);
        const QFont made = japaneseFont(family, 9.75, true, true);
        EXPECT_EQ(QFontInfo(made).family(), QFontInfo(asked).family());
        EXPECT_EQ(QFontInfo(made).pixelSize(), QFontInfo(asked).pixelSize());
        EXPECT_TRUE(made.bold());
        EXPECT_TRUE(made.italic());
    }
}

} // namespace
} // namespace widgets::test
