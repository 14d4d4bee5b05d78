#include "pdf/Language.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

namespace pdf {

bool setLanguage(const std::filesystem::path& draft, const std::filesystem::path& output,
                 const std::string& language, std::string* error) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(draft.c_str());
        pdf.getRoot().replaceKey("/Lang", QPDFObjectHandle::newUnicodeString(language));
        QPDFWriter writer(pdf, output.c_str());
        writer.setStreamDataMode(qpdf_s_preserve);
        writer.setDeterministicID(false);
        writer.write();
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    return true;
}

} // namespace pdf
