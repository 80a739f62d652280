// Carrying --dry-run and --check from before the command to the command.
#include "main/safety_flags.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

namespace trovela {

namespace {

// Array order decides which flag's error is reported when both are given.
constexpr std::string_view kSafetyFlags[] = {"dry-run", "check"};

bool has_option(const Command& command, std::string_view key)
{
    return std::any_of(command.options.begin(), command.options.end(),
                       [&](const Option& option) { return option.key() == key; });
}

}  // namespace

std::optional<std::string> carry_safety_flags(Cli& cli)
{
    // Being on the program command itself means no subcommand was chosen: a flavor shortcut or the
    // menu.
    const bool shortcut_or_menu = cli.command == &program_command();
    for (const std::string_view flag : kSafetyFlags) {
        if (!cli.program.flag(flag)) {
            continue;
        }
        if (shortcut_or_menu) {
            // Without a FLAVOR this is the menu, which cannot honour the flag. A shortcut keeps
            // the flag where it is.
            if (!cli.program.optional_text("FLAVOR")) {
                return fmt::format("--{} needs a flavor or a command, as in 'trovela FLAVOR --{}'",
                                   flag, flag);
            }
            continue;
        }
        // The first flag that does not apply returns an error, but a flag already carried before
        // it stays set.
        if (!has_option(*cli.command, flag)) {
            return fmt::format("--{} does not apply to '{}'", flag, cli.command->name);
        }
        cli.options.set_flag(std::string(flag), true);
    }
    return std::nullopt;
}

}  // namespace trovela
