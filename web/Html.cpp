/*
 * Small encoders for HTML output built on Qt: escaping text, base64 and data: addresses, and the
 * SHA-256 source hash for a Content-Security-Policy.
 */
#include "web/Html.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

namespace web {

std::string escapeHtml(std::string_view text) {
    const QByteArray valid =
        QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8(); // U+FFFD for bad bytes
    std::string out;
    out.reserve(std::size_t(valid.size()));
    // Each byte of a multibyte UTF-8 character is above 0x7F, so matching single ASCII bytes never
    // splits a character.
    for (char c : valid) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        // NUL is valid UTF-8 and survives the round trip, so it is swapped here for the UTF-8
        // bytes of U+FFFD.
        case '\0':
            out += "\xEF\xBF\xBD";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string base64(std::string_view bytes) {
    return QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())).toBase64().toStdString();
}

std::string dataUrl(std::string_view type, std::string_view bytes) {
    return "data:" + std::string(type) + ";base64," + base64(bytes);
}

std::string scriptHash(std::string_view script) {
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromRawData(script.data(), qsizetype(script.size())),
                                 QCryptographicHash::Sha256);
    // The 32-byte digest becomes 44 base64 characters after the "sha256-" prefix.
    return "sha256-" + digest.toBase64().toStdString();
}

} // namespace web
