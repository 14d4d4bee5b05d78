#pragma once
// What cairo does not write into a PDF: the document's language, set with
// libqpdf on the finished file.
#include <filesystem>
#include <string>

namespace pdf {

// Copies the PDF in draft to output with the catalogue's language set to
// language ("ja"); the streams (the photos among them) are copied as they are.
// False with why.
bool setLanguage(const std::filesystem::path& draft, const std::filesystem::path& output,
                 const std::string& language, std::string* error);

} // namespace pdf
