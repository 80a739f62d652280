// `trovela run` and the flavor shortcut: a whole release in one go.
#include "main/commands.hpp"
#include "main/run_pipeline.hpp"

namespace trovela {

void run_run_command(const Config& config, const RunCommand& command, bool verbose)
{
    run_pipeline(config, RunRequest{command, verbose});
}

}  // namespace trovela
