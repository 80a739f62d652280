// `trovela flavors`: the configured flavors, in the order of the file.
#include "core/terminal/console.hpp"
#include "main/commands.hpp"

namespace trovela {

void list_flavors(const Config& config)
{
    console::out_line("{} Available flavors:", console::arrow());
    for (const auto& [key, flavor] : config.flavors) {
        console::out_line("  {} {} ({})", console::bullet(),
                          console::value(flavor_label(key, flavor)),
                          console::dimmed(flavor.single_apk ? "single" : "split"));
    }
}

}  // namespace trovela
