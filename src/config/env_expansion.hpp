// `${VAR}` references in configuration text.
#pragma once

#include <string>
#include <string_view>

namespace trovela {

// Replaces every `${NAME}` (a non-empty name without "}") by the value of the environment
// variable NAME, left to right and without rescanning inserted values. A reference to a
// variable that is unset, or whose value is not valid UTF-8, stays as written.
std::string expand_env_vars(std::string_view text);

}  // namespace trovela
