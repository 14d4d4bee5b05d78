#pragma once
// What cairo does not write into a PDF, set with libqpdf on the finished file:
// the document's language, and the photos' stored files in place of their
// placeholders (pdf/PhotoStreams.h).
#include "pdf/PhotoStreams.h"

#include <filesystem>
#include <string>

namespace pdf {

// Writes the PDF in draft to output with the catalogue's language set to
// language ("ja") and each photo's placeholder replaced by its stored file,
// read from that file as the output is written; the other streams are copied
// as they are; then the output's bytes sent to the disk. False with why, also
// after the cancel; nothing thrown.
bool finishDocument(const std::filesystem::path& draft, const std::filesystem::path& output,
                    const std::string& language, const PhotoStreams& photos,
                    const WriteWatch& watch, std::string* error);

} // namespace pdf
