/*
 * Finishes the draft with libqpdf. The placeholders are filled, /Lang is set, and the output is
 * written with the photos copied from their files. Any exception becomes false with its reason.
 */
#include "pdf/PhotoSwap.h"

#include <qpdf/QPDF.hh>

#include <exception>

namespace pdf {

bool finishDocument(const std::filesystem::path& draft, const std::filesystem::path& output,
                    const std::string& language, const PhotoStreams& photos,
                    const WriteWatch& watch, std::string* error) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(draft.c_str());
        if (!photos.fill(pdf, error)) return false;
        pdf.getRoot().replaceKey("/Lang", QPDFObjectHandle::newUnicodeString(language));
        std::error_code ec;
        const std::uintmax_t draftBytes = std::filesystem::file_size(draft, ec);
        // The draft's size plus the photos' sizes, used only for progress. A draft size that
        // cannot be read counts as zero and does not fail the write.
        photos.write(pdf, output, (ec ? 0 : draftBytes) + photos.bytes(), watch);
    } catch (const std::exception& e) {
        // error may be null.
        if (error) *error = failureOf(e);
        return false;
    }
    return true;
}

} // namespace pdf
