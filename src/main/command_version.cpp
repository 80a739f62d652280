// `trovela version`: the current version alone on its line, for scripts.
#include "core/terminal/console.hpp"
#include "main/commands.hpp"
#include "version/version_files.hpp"

namespace trovela {

void show_version(const std::string& project_type)
{
    console::out_line("{}", version_text(current_version(project_type)));
}

}  // namespace trovela
