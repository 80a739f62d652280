// The build's dry run: the commands it would run, none of them started.
#include <fmt/color.h>

#include "build/runner.hpp"
#include "config/command_guard.hpp"
#include "core/terminal/console.hpp"

namespace trovela {

void preview_build(const Config& config, const std::string& flavor_name)
{
    const FlavorConfig& flavor = configured_flavor(config, flavor_name);
    check_dangerous_commands(flavor.build_commands);
    print_build_heading(flavor_label(flavor_name, flavor));
    const size_t count = flavor.build_commands.size();
    for (size_t index = 0; index < count; ++index) {
        console::out_line("  {} [{}/{}] {}", console::command_mark(), index + 1, count,
                          console::dimmed(flavor.build_commands[index]));
        // Values may be secrets; the names say enough about what the command gets.
        for (const auto& [name, value] : flavor.env) {
            console::out_line(
                "    {} {}", console::dimmed("env"),
                console::styled(console::Stream::out, fmt::fg(fmt::terminal_color::cyan), name));
        }
    }
    console::out_line("  {} Would run {} command{}; none was started", console::info(), count,
                      count == 1 ? "" : "s");
}

}  // namespace trovela
