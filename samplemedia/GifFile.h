#pragma once
// Qt reads GIF but cannot write it: a small writer for pictures of few colours.
#include <QImage>
#include <QString>

namespace samplemedia {

// A GIF89a of the image, at most 256 distinct colours; false when it has more
// or the file cannot be written.
bool writeGif(const QString& path, const QImage& image);

} // namespace samplemedia
