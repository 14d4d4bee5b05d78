#pragma once
// The small pieces of a web page made from album data: text that can never
// become markup, data: addresses, and the hash a Content-Security-Policy
// allows a script by.
#include <string>
#include <string_view>

namespace web {

// UTF-8 text as HTML text or attribute value: & < > " ' escaped, every other
// character as it is (invalid UTF-8 becomes U+FFFD).
std::string escapeHtml(std::string_view text);

std::string base64(std::string_view bytes);

// "data:TYPE;base64,..."
std::string dataUrl(std::string_view type, std::string_view bytes);

// "sha256-..." of the script's bytes, as the policy names it.
std::string scriptHash(std::string_view script);

} // namespace web
