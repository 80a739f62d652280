// config: the configuration records and field tables, loading with the local file, checks.
// The guard against destructive build commands.
#include "config/command_guard.hpp"

#include <fmt/format.h>

#include "core/error.hpp"

namespace trovela {

void check_dangerous_commands(const std::vector<std::string>& commands)
{
    for (const std::string& command : commands) {
        for (const std::string_view pattern : kDangerousPatterns) {
            if (command.find(pattern) != std::string::npos) {
                throw Error(
                    fmt::format("Potentially dangerous command detected: '{}' contains '{}'",
                                command, pattern));
            }
        }
    }
}

}  // namespace trovela
