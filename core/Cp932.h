#pragma once
// Album files are Shift_JIS (code page 932); text inside the programs is UTF-8.
#include <string>
#include <string_view>

namespace core {

// Bytes that are not CP932 become U+FFFD; decoding never fails.
std::string decodeCp932(std::string_view bytes);

struct EncodeResult {
    std::string bytes;
    std::string unstorable; // the first character (UTF-8) that would not come back unchanged
    bool ok() const { return unstorable.empty(); }
};

// Strict: the text is storable only when decoding the bytes gives it back unchanged.
EncodeResult encodeCp932(std::string_view utf8);

// Turns the look-alike characters Linux input methods produce (〜 − ¥ …) into
// the forms the code page holds, so typed text survives the album file.
std::string mapLookAlikes(std::string_view utf8);

// UTF-8 helpers shared by the album rules.
std::size_t utf8Length(std::string_view s);
std::string_view utf8Tail(std::string_view s, std::size_t characters);

} // namespace core
