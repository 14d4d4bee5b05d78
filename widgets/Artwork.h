#pragma once
// The programs' own artwork: window backgrounds compiled in as PNG resources,
// icons compiled in as XPM.
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace widgets {

// The PNG at the resource path, decoded as PNG. Naming the format keeps Qt's
// reader from loading every image plugin to sniff a file whose kind is known.
QPixmap artwork(const QString& pngResource);

// Qt reads XPM itself, without looking for an image decoder.
QIcon xpmIcon(const char* const xpm[]);

// The album viewer as it shows itself, in its windows, its message boxes and
// the launcher's: its caption and its icon.
inline const QString kViewerCaption = QStringLiteral("アルバムビューア");
QIcon viewerIcon();

} // namespace widgets
