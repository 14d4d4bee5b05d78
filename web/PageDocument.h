#pragma once
// The web page's document: its markup, its style (the layout read from the
// page's look, the fonts cut to the letters shown) and its script, around the
// pages' content the export gathered.
#include "exportfloor/PageLook.h"

#include <QRect>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

// Words of the page itself, besides the album's: their letters go into the fonts.
extern const char* const kPageWords;

// One page as the document holds it.
struct PageOut {
    std::string pictureId; // of the img holding the picture; empty when none
    bool pictureHere = false;
    std::string pictureData;
    QRect fit; // in the frame, window pixels
    std::string notice;
    std::string text; // the lines as the text box breaks them, joined by newlines
    std::string tuneId, heardId, soundId;
    bool stopOnArrival = false, startOnArrival = false; // reached by "次"
    bool stopOnWrap = false, startOnWrap = false;       // reached by "次" from the last page
    double seconds = 0;                                 // when the pages turn by themselves
};

struct DocumentParts {
    const exportfloor::PageLook& look; // of the album window's page
    const std::vector<PageOut>& pages;
    const std::vector<std::pair<std::string, std::string>>& audio; // id, data address
    const std::set<char32_t>& characters;                          // for the fonts
    bool autoplay = false;
};

// One name or value the document, its style and its script share.
struct Term {
    std::string group, name, value;
};

// Every term of the page of that look, in groups: "id" (elements),
// "data" (the names of the pages' data-* attributes), "class", "colour",
// "caption", "time" and "touch".
std::vector<Term> pageContract(const exportfloor::PageLook& look);

// The text with each {{group.name}} (or a name of values) replaced by its
// value as HTML text, each {{{name}}} by its value as it stands. Empty, with
// *error set, when a name is unknown.
std::string fillTemplate(std::string_view text, const std::vector<Term>& terms,
                         const std::map<std::string, std::string>& values, std::string* error);

// The whole HTML file; empty with *error set when a font cannot be had.
std::string pageDocument(const DocumentParts& parts, std::string* error);

// The Content-Security-Policy that a document pageDocument wrote names in its
// head, read from the document's first bytes; empty when they name none.
std::string documentPolicy(std::string_view head);

} // namespace web
