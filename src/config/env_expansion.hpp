// `${VAR}` references in configuration text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovela {

// What a reference to `name` stands for; nothing keeps the reference as written.
using ReferenceValue = std::function<std::optional<std::string>(const std::string& name)>;

// Replaces every `${NAME}` in `text` (a non-empty name without "}"), left to right and
// without rescanning inserted text, by what `value_of` gives for NAME.
std::string replace_references(std::string_view text, const ReferenceValue& value_of);

// The value a reference to `name` expands to: nothing when the variable is unset, when
// its value is not valid UTF-8, or when `name` cannot name a variable at all.
std::optional<std::string> env_reference_value(const std::string& name);

// Replaces every `${NAME}` by the value of the environment variable NAME. A reference to a
// variable that is unset, or whose value is not valid UTF-8, stays as written.
std::string expand_env_vars(std::string_view text);

// The names of the references in `text` that stay as written, each once, in order.
std::vector<std::string> unexpanded_references(std::string_view text);

}  // namespace trovela
