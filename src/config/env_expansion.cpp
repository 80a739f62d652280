// `${VAR}` references in configuration text.
#include "config/env_expansion.hpp"

#include <cstdlib>

#include "core/utf8.hpp"

namespace trovela {

std::string expand_env_vars(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    size_t position = 0;
    while (position < text.size()) {
        const size_t start = text.find("${", position);
        if (start == std::string_view::npos) {
            break;
        }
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
        const std::string name(text.substr(start + 2, close - start - 2));
        // A name holding "=" or NUL cannot name a variable, and must not match a shorter one.
        const bool nameable = name.find_first_of(std::string_view("=\0", 2)) == std::string::npos;
        const char* value = nameable ? std::getenv(name.c_str()) : nullptr;
        result.append(text.substr(position, start - position));
        if (value != nullptr && is_valid_utf8(value)) {
            result.append(value);
        } else {
            result.append(text.substr(start, close + 1 - start));
        }
        position = close + 1;
    }
    result.append(text.substr(position));
    return result;
}

}  // namespace trovela
