// The command table as shell completion sees it: per command, the words that name each
// option, whether it takes a value and what completes that value. The scripts of every
// shell are written from this, so they offer exactly what the parser accepts.
#pragma once

#include <string>
#include <vector>

#include "main/command_table.hpp"

namespace trovela {

struct CompletionOption {
    std::vector<std::string> short_names;  // "-c"
    std::vector<std::string> long_names;   // "--config"
    bool takes_value = false;
    Completes completes = Completes::nothing;
    std::vector<std::string> choices;
    std::string help;
    std::string key;  // the name of its value in OptionValues
};

struct CompletionCommand {
    std::string name;  // empty for the program itself
    std::string help;
    std::vector<CompletionOption> options;  // named options, -h and -V included
    // What the command's words that are no option complete to.
    Completes positional = Completes::nothing;
    std::vector<std::string> positional_choices;
};

// The program first (its positional is the flavor shortcut), then the subcommands that
// the help lists, `help` included.
std::vector<CompletionCommand> completion_commands();

// Every name of the option (short, then long).
std::vector<std::string> option_words(const CompletionOption& option);

// The program's options that choose the configuration (-c, -C): the flavor lookup of a
// completion script passes them on.
bool chooses_configuration(const CompletionOption& option);

}  // namespace trovela
