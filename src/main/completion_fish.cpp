// The fish completion script: one `complete` line per command and option, with its help,
// and two functions that read the command line.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "main/completion_model.hpp"
#include "main/completion_script.hpp"

namespace trovela {

namespace {

// `text` as a single-quoted fish word.
std::string fish_quoted(std::string_view text)
{
    // Inside fish single quotes only backslash and quote need escaping, so it's becomes 'it\'s'
    // and a\b becomes 'a\\b'.
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\\' || c == '\'') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "'";
}

// The `complete` arguments for an option's value. -r -F demands a value and allows files, which
// the script's opening `complete -c trovela -f` otherwise turns off. -x demands a value with no
// files, and without -a it offers no words, as for Completes::nothing. Choices {major, minor} give
// -x -a 'major minor'.
std::string value_arguments(Completes completes, const std::vector<std::string>& choices)
{
    switch (completes) {
        case Completes::file:
            return " -r -F";
        case Completes::directory:
            return " -x -a '(__fish_complete_directories (commandline -ct))'";
        case Completes::flavor:
            return " -x -a '(__trovela_flavors)'";
        case Completes::command:
            return " -x -a '$__trovela_commands'";
        case Completes::choices:
            return " -x -a " + fish_quoted(fmt::format("{}", fmt::join(choices, " ")));
        case Completes::nothing:
            break;
    }
    return " -x";
}

// The condition under which a command's options apply: the program's before a command
// and after a flavor.
std::string condition(const std::string& command)
{
    // The empty name is the program itself, whose options apply both before any command and after
    // a flavor, so its test lists both states; upload gets '__trovela_at upload'.
    return command.empty() ? "'__trovela_at \"\" @flavor'"
                           : fmt::format("'__trovela_at {}'", command);
}

// __trovela_state skips the word after each option that takes a value, so that value is not
// mistaken for the subcommand, and the first other bare word decides the state for good.
// __trovela_flavors reads options only up to the first bare word, so a -c or -C after the
// subcommand does not change which configuration lists the flavors. Its stderr and stdin are shut
// off, so a broken file prints nothing into the command line.
constexpr std::string_view kFishFunctions = R"sh(
# The subcommand on the command line before the cursor: its name, "" before one, or
# "@flavor" after the flavor of the shortcut.
function __trovela_state
    set -l tokens (commandline -opc)
    set -e tokens[1]
    set -l command ''
    set -l skip 0
    for token in $tokens
        if test $skip = 1
            set skip 0
            continue
        end
        if __trovela_takes_value "$command" $token
            set skip 1
            continue
        end
        if string match -q -- '-*' $token; or test -n "$command"
            continue
        end
        if contains -- $token $__trovela_commands
            set command $token
        else
            set command @flavor
        end
    end
    echo $command
end

function __trovela_at
    contains -- (__trovela_state) $argv
end

# The flavors of the configuration that -c and -C on the command line choose; nothing when
# there is none or it is broken, and never an error on the command line.
function __trovela_flavors
    set -l tokens (commandline -opc)
    set -e tokens[1]
    set -l options
    set -l i 1
    while test $i -le (count $tokens)
        set -l token $tokens[$i]
        set -l parts (string split -m 1 = -- $token)
        if string match -q -- '--*' $token; and test (count $parts) = 2; and __trovela_chooses_config $parts[1]
            set -a options $parts
            set i (math $i + 1)
            continue
        end
        if __trovela_takes_value '' $token
            if __trovela_chooses_config $token; and test $i -lt (count $tokens)
                set -a options $token $tokens[(math $i + 1)]
            end
            set i (math $i + 2)
            continue
        end
        string match -q -- '-*' $token; or break
        set i (math $i + 1)
    end
    command trovela $options flavors --names 2>/dev/null </dev/null
end

complete -c trovela -f
)sh";

}  // namespace

std::string fish_completion_script()
{
    const std::vector<CompletionCommand> commands = completion_commands();
    std::vector<std::string> names;
    std::string value_cases;
    std::vector<std::string> config_words;
    std::string lines;
    for (const CompletionCommand& command : commands) {
        // The program command has an empty name and is offered at the top as the list of flavors;
        // each named command is offered by name with its help.
        if (!command.name.empty()) {
            names.push_back(command.name);
            lines += fmt::format("complete -c trovela -n '__trovela_at \"\"' -a {} -d {}\n",
                                 command.name, fish_quoted(command.help));
        } else {
            lines +=
                "complete -c trovela -n '__trovela_at \"\"' -a '(__trovela_flavors)' -d "
                "Flavor\n";
        }
        if (!command.name.empty() && command.positional != Completes::nothing) {
            lines += fmt::format("complete -c trovela -n {}{}\n", condition(command.name),
                                 value_arguments(command.positional, command.positional_choices));
        }
        for (const CompletionOption& option : command.options) {
            std::string names_part;
            for (const std::string& name : option.short_names) {
                // Short names keep what follows the dash and long ones what follows the two
                // dashes, so -t,--bump-type becomes -s t -l bump-type.
                names_part += " -s " + name.substr(1);
            }
            for (const std::string& name : option.long_names) {
                names_part += " -l " + name.substr(2);
            }
            lines += fmt::format(
                "complete -c trovela -n {}{}{} -d {}\n", condition(command.name), names_part,
                option.takes_value ? value_arguments(option.completes, option.choices) : "",
                fish_quoted(option.help));
            if (option.takes_value) {
                // Each value-taking option adds one switch case matching command:word, for example
                // 'upload:-f' 'upload:--flavor'. Program options have an empty command and match
                // as ':-C', which is how the fixed functions call __trovela_takes_value with ''.
                std::vector<std::string> patterns;
                for (const std::string& word : option_words(option)) {
                    patterns.push_back(fish_quoted(command.name + ":" + word));
                }
                value_cases += fmt::format("        case {}\n            return 0\n",
                                           fmt::join(patterns, " "));
            }
            // Only the program's own options feed __trovela_chooses_config, in line with
            // __trovela_flavors, which looks only at the options before the first bare word.
            if (command.name.empty() && chooses_configuration(option)) {
                const std::vector<std::string> words = option_words(option);
                config_words.insert(config_words.end(), words.begin(), words.end());
            }
        }
    }
    // The command names become the global __trovela_commands list. The collected cases and
    // configuration words fill the bodies of __trovela_takes_value and __trovela_chooses_config,
    // which the fixed functions and the complete lines then call.
    return fmt::format(
        "# fish completion for trovela, written by `trovela completions fish`.\n"
        "# Install: save it as ~/.config/fish/completions/trovela.fish.\n\n"
        "set -g __trovela_commands {}\n\n"
        "# True when option $argv[2] of command $argv[1] takes a value.\n"
        "function __trovela_takes_value\n    switch \"$argv[1]:$argv[2]\"\n{}    end\n"
        "    return 1\nend\n\n"
        "function __trovela_chooses_config\n    contains -- $argv[1] {}\nend\n{}\n{}",
        fmt::join(names, " "), value_cases, fmt::join(config_words, " "), kFishFunctions, lines);
}

}  // namespace trovela
