// Writing JSON text.
#pragma once

#include <string>

namespace trovela {

// The JSON text of `value` on one line. Text that is not valid UTF-8 (a file name, say) is
// written with U+FFFD in place of the bad bytes instead of failing.
template <typename Json>
std::string compact_json(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The same, indented by two spaces per level.
template <typename Json>
std::string pretty_json(const Json& value)
{
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace trovela
