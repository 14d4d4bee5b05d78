#pragma once
// The programs' own artwork, compiled in as PNG resources: icons and window
// backgrounds.
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace widgets {

// The PNG at the resource path, decoded as PNG. Naming the format keeps Qt's
// reader from loading every image plugin to sniff a file whose kind is known.
QPixmap artwork(const QString& pngResource);

QIcon artworkIcon(const QString& pngResource);

} // namespace widgets
