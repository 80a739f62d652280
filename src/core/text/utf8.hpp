// Decoding and encoding UTF-8 one code point at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trovela {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(std::string_view text);

}  // namespace trovela

namespace trovela::utf8 {

// The code points of well-formed UTF-8 `text`; a malformed byte becomes U+FFFD.
std::u32string decode(std::string_view text);

// Appends the UTF-8 form of `code_point` to `out`.
void append(std::string& out, char32_t code_point);

std::string encode(std::u32string_view code_points);

// Number of bytes of the sequence that `lead` starts (1 to 4), or 0 when `lead` cannot
// start a sequence.
int sequence_length(unsigned char lead);

}  // namespace trovela::utf8
