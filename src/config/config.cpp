// Lookups on the loaded configuration.
#include "config/config.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "config/flavor_suggestions.hpp"
#include "core/error.hpp"

namespace trovela {

// Scans in file order, and keys are unique, so the first equal name is the only match. The whole
// key must match exactly.
const FlavorConfig* find_flavor(const Config& config, std::string_view key)
{
    for (const auto& [name, flavor] : config.flavors) {
        if (name == key) {
            return &flavor;
        }
    }
    return nullptr;
}

const FlavorConfig& configured_flavor(const Config& config, std::string_view key)
{
    const FlavorConfig* flavor = find_flavor(config, key);
    if (flavor == nullptr) {
        std::string message = fmt::format("Flavor '{}' not found in config", key);
        // The hint goes on a second line, and only when nearest_suggestion returns one.
        if (const auto hint = nearest_suggestion(key, flavor_suggestions(config))) {
            message += "\n" + *hint;
        }
        throw Error(message);
    }
    return *flavor;
}

TextMap shown_env(const FlavorConfig& flavor)
{
    // Masks a copy, so the flavor's own `env`, which the commands receive, keeps its real values;
    // names and order stay the same.
    TextMap shown = flavor.env;
    for (auto& [name, value] : shown) {
        if (std::find(flavor.env_from_environment.begin(), flavor.env_from_environment.end(),
                      name) != flavor.env_from_environment.end()) {
            value = "***";
        }
    }
    return shown;
}

std::string flavor_label(std::string_view key, const FlavorConfig& flavor)
{
    // A display name that is set but empty is still returned, not the key.
    return flavor.display_name ? *flavor.display_name : std::string(key);
}

}  // namespace trovela
