// `trovela validate`: checks the configuration.
#include "config/validate.hpp"
#include "main/commands.hpp"
#include "version/project_type.hpp"

namespace trovela {

void run_validate_command(const Config& config)
{
    validate_config(config, builtin_version_file(config.project.type));
}

}  // namespace trovela
