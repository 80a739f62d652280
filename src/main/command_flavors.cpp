// `trovela flavors`: the configured flavors, in the order of the file.
#include <cstdio>

#include "core/files/file.hpp"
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

void print_flavor_names(const Invocation& invocation)
{
    if (!path_entry_exists(path_from_utf8(invocation.config_path()))) {
        return;
    }
    // Asked for by shell completion at each Tab: reading must not touch the project, so
    // the local file's .gitignore upkeep waits for a command that does work.
    for (const auto& [key, flavor] : invocation.load_config(LocalFileUpkeep::later).flavors) {
        std::fwrite(key.data(), 1, key.size(), stdout);
        std::fputc('\n', stdout);
    }
}

}  // namespace trovela
