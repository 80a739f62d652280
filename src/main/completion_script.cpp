// `trovela completions SHELL`, and the tables that the bash and zsh scripts share.
#include "main/completion_script.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdio>

#include "core/error.hpp"
#include "main/commands.hpp"
#include "main/completion_model.hpp"

namespace trovela {

namespace {

// What a value completes to, as the shared shell functions spell it.
std::string value_kind(Completes completes, const std::vector<std::string>& choices)
{
    // Any `Completes` value not listed here gives "any". Choices come out as "choices" followed by
    // the words separated by spaces, for example "choices debug release".
    switch (completes) {
        case Completes::file:
            return "file";
        case Completes::directory:
            return "directory";
        case Completes::flavor:
            return "flavor";
        case Completes::command:
            return "command";
        case Completes::choices:
            return fmt::format("choices {}", fmt::join(choices, " "));
        case Completes::nothing:
            break;
    }
    return "any";
}

// A case pattern of `command:word` alternatives. Names and commands are plain words.
std::string case_pattern(const std::string& command, const std::vector<std::string>& words)
{
    std::vector<std::string> alternatives;
    for (const std::string& word : words) {
        // The program's empty name gives patterns like "':-c'", which match the "$1:$2" that the
        // shell function builds for the program.
        alternatives.push_back(fmt::format("'{}:{}'", command, word));
    }
    // For command "run" and words {"-f", "--flavor"} this gives "'run:-f'|'run:--flavor'".
    return fmt::format("{}", fmt::join(alternatives, "|"));
}

}  // namespace

// One pass over the commands fills all four case bodies, so the options, value kinds and
// positionals of each command come from the same table.
std::string posix_completion_tables()
{
    const std::vector<CompletionCommand> commands = completion_commands();
    std::string value_cases;
    std::string option_cases;
    std::string positional_cases;
    std::string config_words;
    std::vector<std::string> names;
    for (const CompletionCommand& command : commands) {
        std::vector<std::string> words;
        for (const CompletionOption& option : command.options) {
            const std::vector<std::string> option_names = option_words(option);
            words.insert(words.end(), option_names.begin(), option_names.end());
            // Only options that take a value get a case, so `_trovela_value_of` prints nothing for
            // a flag, and the scripts read that empty output as "no value follows".
            if (option.takes_value) {
                value_cases += fmt::format("        {}) echo '{}' ;;\n",
                                           case_pattern(command.name, option_names),
                                           value_kind(option.completes, option.choices));
            }
            // Configuration-choosing words are gathered only from the program's own options, never
            // from a subcommand's.
            if (command.name.empty() && chooses_configuration(option)) {
                config_words += fmt::format("{}|", fmt::join(option_names, "|"));
            }
        }
        option_cases +=
            fmt::format("        '{}') echo '{}' ;;\n", command.name, fmt::join(words, " "));
        positional_cases += fmt::format("        '{}') echo '{}' ;;\n", command.name,
                                        value_kind(command.positional, command.positional_choices));
        // The program's empty name is left out of `_trovela_commands`, which lists only subcommand
        // names.
        if (!command.name.empty()) {
            names.push_back(command.name);
        }
    }
    // Drops the trailing "|" left after the last word. The program needs at least one option that
    // chooses the configuration, so the string is not empty here.
    config_words.pop_back();
    // Braces of the shell functions are doubled so that fmt prints them literally; the five
    // arguments fill the placeholders in order.
    return fmt::format(
        "_trovela_commands='{}'\n\n"
        "# The kind of value that option $2 of command $1 takes (any, file, directory, flavor,\n"
        "# command, or 'choices' and the words); nothing for an option without a value.\n"
        "_trovela_value_of() {{\n    case \"$1:$2\" in\n{}    esac\n}}\n\n"
        "# The option words of command $1 (empty: the program itself).\n"
        "_trovela_options() {{\n    case \"$1\" in\n{}    esac\n}}\n\n"
        "# What the words of command $1 that are no option complete to.\n"
        "_trovela_positional() {{\n    case \"$1\" in\n{}    esac\n}}\n\n"
        "# The flavors of the configuration that the options in \"$@\" (-c, -C) choose;\n"
        "# nothing when there is none or it is broken, and never an error on the command line.\n"
        "_trovela_flavor_names() {{\n"
        "    command trovela \"$@\" flavors --names 2>/dev/null </dev/null\n}}\n\n"
        "# True for the options that choose the configuration.\n"
        "_trovela_chooses_config() {{\n    case \"$1\" in\n        {}) return 0 ;;\n    esac\n"
        "    return 1\n}}\n",
        fmt::join(names, " "), value_cases, option_cases, positional_cases, config_words);
}

std::string completion_script(std::string_view shell)
{
    // Shell names match exactly and are case-sensitive.
    if (shell == "bash") {
        return bash_completion_script();
    }
    if (shell == "zsh") {
        return zsh_completion_script();
    }
    if (shell == "fish") {
        return fish_completion_script();
    }
    throw Error(fmt::format("Unsupported shell '{}'. Use: bash, zsh, or fish", shell));
}

void print_completion_script(const std::string& shell)
{
    const std::string script = completion_script(shell);
    // Writes the script's bytes as they are, with no newline added.
    std::fwrite(script.data(), 1, script.size(), stdout);
}

}  // namespace trovela
