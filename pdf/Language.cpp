/*
 * Loads the draft with libqpdf, turns the photos' placeholders into their stored files' streams,
 * sets the catalogue's /Lang to language and writes output. Any library exception becomes false
 * with its message.
 */
#include "pdf/Language.h"

#include <qpdf/QPDF.hh>

#include <exception>

namespace pdf {

bool finishDocument(const std::filesystem::path& draft, const std::filesystem::path& output,
                    const std::string& language, const PhotoStreams& photos, std::string* error) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(draft.c_str());
        if (!photos.fill(pdf, error)) return false;
        pdf.getRoot().replaceKey("/Lang", QPDFObjectHandle::newUnicodeString(language));
        photos.write(pdf, output);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    return true;
}

} // namespace pdf
