// The system's one-to-one upper-case mapping of a single character.
#pragma once

namespace trovela {

// The upper case of `c` when it is a single character, else `c` itself.
char32_t simple_uppercase(char32_t c);

}  // namespace trovela
