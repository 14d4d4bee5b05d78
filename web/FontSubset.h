#pragma once
// The viewer's Japanese faces cut down to the characters a page uses, with
// HarfBuzz's subsetter: a TrueType font that browsers take as it is.
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace web {

// The font in file holding only the characters (and what shaping them needs);
// nullopt with error set when the file is not a font HarfBuzz can subset.
std::optional<std::string> subsetFont(const std::filesystem::path& file,
                                      const std::set<char32_t>& characters, std::string* error);

} // namespace web
