// `trovela bump`: raises the version and optionally commits it.
#include "main/commands.hpp"
#include "version/bump.hpp"

namespace trovela {

void run_bump_command(const Config& config, const BumpCommand& command)
{
    run_bump(command.type, config, command.commit);
}

}  // namespace trovela
