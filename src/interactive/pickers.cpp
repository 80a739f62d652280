// The flavor and bump-type pickers of the interactive menu.
#include "interactive/pickers.hpp"

#include <fmt/format.h>

#include <array>
#include <string_view>
#include <utility>

#include "core/error.hpp"
#include "interactive/prompts.hpp"

namespace trovela {

namespace {

// Each label is paired with the value it returns. The array order is the menu order, so the index
// `select` returns maps straight back to its value, and index 0 ("build") is the default.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kBumpTypes = {{
    {"build - Increment build number (1.0.0+1 → 1.0.0+2)", "build"},
    {"patch - Increment patch version (1.0.0 → 1.0.1)", "patch"},
    {"minor - Increment minor version (1.0.0 → 1.1.0)", "minor"},
    {"major - Increment major version (1.0.0 → 2.0.0)", "major"},
}};

}  // namespace

std::vector<std::string> flavor_picker_items(const Config& config)
{
    std::vector<std::string> items;
    for (const auto& [key, flavor] : config.flavors) {
        items.push_back(fmt::format("{} ({})", flavor_label(key, flavor),
                                    flavor.single_apk ? "single" : "split"));
    }
    return items;
}

std::string select_flavor(const Config& config)
{
    if (config.flavors.empty()) {
        throw Error("No flavors configured");
    }
    if (config.flavors.size() == 1) {
        // With one flavor there is nothing to choose, so its key is returned without drawing a
        // prompt.
        return config.flavors.front().first;
    }
    const size_t chosen = prompts::select("Select flavor", flavor_picker_items(config), 0);
    // `chosen` indexes `config.flavors` directly, because `flavor_picker_items` builds exactly one
    // item per flavor in the same order.
    return config.flavors[chosen].first;
}

std::string select_bump_type()
{
    std::vector<std::string> items;
    for (const auto& [item, result] : kBumpTypes) {
        items.emplace_back(item);
    }
    // `items` is built in `kBumpTypes` order, so the chosen index picks the matching value string.
    return std::string(kBumpTypes[prompts::select("Version bump type", items, 0)].second);
}

}  // namespace trovela
