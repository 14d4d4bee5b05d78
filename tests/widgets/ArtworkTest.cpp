// The window icons are compiled in as XPM; the PNGs beside them are what the
// desktop shows and what the SVGs are rendered to. Both forms must be the
// same picture, transparency included.
#include "widgets/Artwork.h"

#include <QImage>
#include <gtest/gtest.h>

namespace widgets::test {
namespace {

#include "assets/album/icon.xpm"
#include "assets/folvane/icon.xpm"

TEST(Icons, TheCompiledInIconIsThePngPixelForPixel) {
    struct Case {
        const char* png;
        const char* const* xpm;
    };
    const Case cases[] = {
        {"album/icon.png", album_icon_xpm},
        {"folvane/icon.png", folvane_icon_xpm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.png);
        const QImage png = QImage(QStringLiteral(ALBUM_ASSETS_DIR "/") + QLatin1String(c.png))
                               .convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(png.isNull());
        const QImage icon =
            xpmIcon(c.xpm).pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(icon, png);
        EXPECT_TRUE(icon.hasAlphaChannel());
        EXPECT_EQ(icon.pixelColor(0, 0).alpha(), png.pixelColor(0, 0).alpha());
    }
}

} // namespace
} // namespace widgets::test
