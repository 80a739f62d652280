// Subcommands whose implementation has not landed yet answer with a clear error.
#include <fmt/format.h>

#include "core/error.hpp"
#include "main/commands.hpp"

namespace trovela {

namespace {

[[noreturn]] void not_available(std::string_view what)
{
    throw Error(fmt::format("{} is not available in this version of trovela yet", what));
}

}  // namespace

void run_run_command(const Config&, const RunCommand&, bool)
{
    not_available("The release pipeline ('run' and the flavor shortcut)");
}

}  // namespace trovela
