// The flavor and bump-type pickers of the interactive menu.
#pragma once

#include <string>
#include <vector>

#include "config/config.hpp"

namespace trovela {

// The picker's items, one per flavor in the configuration's order: "{label} (single)" or
// "{label} (split)", the label being the display name or else the key.
std::vector<std::string> flavor_picker_items(const Config& config);

// The key of one flavor. Throws Error "No flavors configured" when there is none; a single
// flavor is returned without asking.
std::string select_flavor(const Config& config);

// One of "build", "patch", "minor", "major"; the first is the default.
std::string select_bump_type();

}  // namespace trovela
