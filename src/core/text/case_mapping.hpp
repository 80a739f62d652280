// Upper-casing by the Unicode case mapping.
#pragma once

#include <string>
#include <string_view>

namespace trovela {

// `text` (UTF-8) with its first code point converted to upper case by the full Unicode
// mapping (so "ß" becomes "SS"); the rest is unchanged.
std::string uppercase_first(std::string_view text);

// `text` (UTF-8) wholly in upper case by the full Unicode mapping ("straße" becomes
// "STRASSE"). A malformed byte becomes U+FFFD.
std::string to_uppercase(std::string_view text);

}  // namespace trovela
