#include "web/Pictures.h"

#include <QBuffer>

namespace web {

std::string encodeJpeg(const QImage& picture) {
    constexpr int kQuality = 80;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", kQuality);
    return bytes.toStdString();
}

} // namespace web
