// The parsed command line.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "core/text/suggestion.hpp"
#include "main/command_table.hpp"
#include "main/option_values.hpp"

namespace trovela {

struct Cli {
    OptionValues program;  // the options before the command
    // The subcommand given, or the program's own entry (the flavor shortcut or the menu).
    const Command* command = nullptr;
    OptionValues options;  // the command's own; the program's when no subcommand was given
};

// Either the parsed command line, or the exit status when the parser has already answered
// (help and version with 0 on standard output, a usage error with 2 on standard error).
using ParseOutcome = std::variant<Cli, int>;

// The subcommands as names a user may have meant by a mistyped word.
std::vector<Suggestion> subcommand_suggestions();

// Parses `args` (without the program name) by the command table.
ParseOutcome parse_cli(const std::vector<std::string>& args);

}  // namespace trovela
