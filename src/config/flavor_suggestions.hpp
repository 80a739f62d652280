// The configured flavors as names a user may have meant by a mistyped one.
#pragma once

#include <vector>

#include "config/config.hpp"
#include "core/text/suggestion.hpp"

namespace trovela {

// Each flavor's key, and its display name (people see that one in lists and messages, so
// they type it too), each suggesting the key, in the order of the configuration.
std::vector<Suggestion> flavor_suggestions(const Config& config);

}  // namespace trovela
