// Suggestions for a flavor name that is not configured.
#include "config/flavor_suggestions.hpp"

#include <fmt/format.h>

namespace trovela {

// Yields one entry per flavor key and one more per display name, so flavors `free` (no display
// name) and `pro` (display name "Pro") give three suggestions, in the order the flavors are
// iterated.
std::vector<Suggestion> flavor_suggestions(const Config& config)
{
    std::vector<Suggestion> suggestions;
    for (const auto& [key, flavor] : config.flavors) {
        suggestions.push_back({key, fmt::format("Did you mean the flavor '{}'?", key)});
        // The message names the key as well as the display name, so a user who typed the display
        // name learns which key to write.
        if (flavor.display_name) {
            suggestions.push_back(
                {*flavor.display_name, fmt::format("Did you mean the flavor '{}' (display name "
                                                   "'{}')?",
                                                   key, *flavor.display_name)});
        }
    }
    return suggestions;
}

}  // namespace trovela
