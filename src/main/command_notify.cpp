// `trovela notify`: announces the current version in the configured Discord channels.
#include "discord/notify.hpp"
#include "main/commands.hpp"

namespace trovela {

void run_notify_command(const Config& config, const NotifyCommand& command)
{
    run_notify(config, command.flavor, command.results);
}

}  // namespace trovela
