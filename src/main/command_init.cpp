// `trovela init`: the configuration wizard.
#include "interactive/init_wizard.hpp"
#include "main/commands.hpp"

namespace trovela {

void run_init_command(const std::string& config_path)
{
    run_init_wizard(config_path);
}

}  // namespace trovela
