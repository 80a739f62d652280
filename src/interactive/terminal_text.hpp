// Text as a terminal shows it: its width in cells, without escape sequences.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trovela {

// The cells one code point takes: 0 for combining marks, zero-width characters and
// variation selectors, 2 for East Asian wide characters and emoji, else 1.
int code_point_width(char32_t c);

// `text` without its escape sequences (ESC "[" parameters and a final byte).
std::string without_escape_sequences(std::string_view text);

// The cells `text` (UTF-8) takes, escape sequences (ESC "[" ... final byte) not counted.
size_t display_width(std::string_view text);

}  // namespace trovela
