// `trovela sync`: the version of the newest release on the release server.
#include "main/commands.hpp"
#include "stowline/version_sync.hpp"

namespace trovela {

void run_sync_command(const Config& config, const SyncCommand& command, bool verbose)
{
    sync_version(config, SyncRequest{command.channel, command.bump, verbose});
}

}  // namespace trovela
