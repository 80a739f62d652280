// `trovela init`: the configuration wizard.
#include <fmt/format.h>

#include "core/error.hpp"
#include "core/files/file.hpp"
#include "interactive/init_wizard.hpp"
#include "main/commands.hpp"
#include "main/error_hints.hpp"

namespace trovela {

namespace {

// Runs only when --force is absent, so an existing entry at the config path stops init before the
// wizard asks anything; the message names --force and the argument-free menu as the ways forward.
void check_init_target(const std::string& config_path)
{
    if (path_entry_exists(config_path)) {
        throw Error(
            fmt::format("Config file already exists: {}\nUse --force to overwrite, or run "
                        "without arguments for interactive menu",
                        config_path));
    }
}

}  // namespace

void run_init_command(const Invocation& invocation)
{
    const std::string config_path = invocation.config_path();
    // With --force the check is skipped entirely and the wizard is started on the path as it
    // stands.
    if (!invocation.options.flag("force")) {
        check_init_target(config_path);
    }
    with_terminal_hint(wizard_terminal_hint(config_path), [&] { run_init_wizard(config_path); });
}

}  // namespace trovela
