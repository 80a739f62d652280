// `${VAR}` references in configuration text.
#include "config/env_expansion.hpp"

#include <algorithm>

#include "core/process/platform.hpp"
#include "core/text/utf8.hpp"

namespace trovela {

// Each pass copies the text before the next "${", then either the value or the reference as
// written, and moves past the closing brace, so an inserted value is never scanned again.
std::string replace_references(std::string_view text, const ReferenceValue& value_of)
{
    std::string result;
    result.reserve(text.size());
    size_t position = 0;
    while (position < text.size()) {
        const size_t start = text.find("${", position);
        if (start == std::string_view::npos) {
            break;
        }
        // The name ends at the first "}": "${A${B}}" asks value_of for "A${B" and keeps the final
        // "}" as text.
        const size_t close = text.find('}', start + 2);
        if (close == std::string_view::npos) {
            break;  // no reference can follow without a closing brace
        }
        if (close == start + 2) {
            // "${}" is no reference; scanning resumes just after its dollar sign.
            result.append(text.substr(position, start + 1 - position));
            position = start + 1;
            continue;
        }
        const std::optional<std::string> value =
            value_of(std::string(text.substr(start + 2, close - start - 2)));
        result.append(text.substr(position, start - position));
        result.append(value ? std::string_view(*value) : text.substr(start, close + 1 - start));
        position = close + 1;
    }
    // Whatever follows the last reference, or an unclosed "${", is kept as it stands.
    result.append(text.substr(position));
    return result;
}

std::optional<std::string> env_reference_value(const std::string& name)
{
    // A name holding "=" or NUL cannot name a variable, and must not match a shorter one.
    if (name.find_first_of(std::string_view("=\0", 2)) != std::string::npos) {
        return std::nullopt;
    }
    std::optional<std::string> value = environment_variable(name.c_str());
    // An unset variable and one whose value is not valid UTF-8 both give nothing, so the reference
    // stays as written.
    if (!value || !is_valid_utf8(*value)) {
        return std::nullopt;
    }
    return value;
}

std::string expand_env_vars(std::string_view text)
{
    return replace_references(text, env_reference_value);
}

std::vector<std::string> unexpanded_references(std::string_view text)
{
    std::vector<std::string> names;
    // The expanded text is thrown away; the walk only lets the callback see each name in order,
    // recording those without a value once each.
    replace_references(text, [&](const std::string& name) -> std::optional<std::string> {
        const std::optional<std::string> value = env_reference_value(name);
        if (!value && std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
        return value;
    });
    return names;
}

}  // namespace trovela
