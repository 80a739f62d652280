// `trovela build -f FLAVOR`: the flavor's build commands.
#include "build/runner.hpp"
#include "main/commands.hpp"

namespace trovela {

void run_build_command(const Config& config, const BuildCommand& command)
{
    run_build(config, command.flavor);
}

}  // namespace trovela
