/*
 * Encodes through photos::encodeLowestQuality, keeping only its bytes.
 */
#include "web/Pictures.h"

#include "photos/JpegQuality.h"

namespace web {

std::string encodeJpeg(const QImage& picture) {
    return photos::encodeLowestQuality(picture).bytes;
}

} // namespace web
