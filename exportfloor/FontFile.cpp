#include "exportfloor/FontFile.h"

#include <QFontInfo>
#include <fontconfig/fontconfig.h>

namespace exportfloor {

std::filesystem::path viewerFontFile(const QFont& font) {
    const QByteArray family = QFontInfo(font).family().toUtf8();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::filesystem::path file;
    FcChar8* value = nullptr;
    // Only the face of that family: a stand-in fontconfig would offer for a
    // missing family is not the viewer's face.
    bool sameFamily = false;
    for (int i = 0; match && FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i)
        sameFamily = sameFamily || family == reinterpret_cast<const char*>(value);
    if (match && sameFamily && FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch)
        file = reinterpret_cast<const char*>(value);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

} // namespace exportfloor
