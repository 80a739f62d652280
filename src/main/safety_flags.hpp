// --dry-run and --check written before the command.
#pragma once

#include <optional>
#include <string>

#include "main/cli.hpp"

namespace trovela {

// `trovela --dry-run bump` means `trovela bump --dry-run`: the program's --dry-run and --check
// are carried over to a command that has them. Where they cannot be honoured (a command
// without them, or the menu) the command would do real work that the user asked to be
// previewed or checked first, so this returns the usage error to report instead.
std::optional<std::string> carry_safety_flags(Cli& cli);

}  // namespace trovela
