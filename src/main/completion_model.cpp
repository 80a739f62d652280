// The command table read for shell completion.
#include "main/completion_model.hpp"

namespace trovela {

namespace {

// Splits on commas and keeps empty pieces: "-c,--config" gives {"-c", "--config"}, an empty string
// gives one empty name, and a trailing comma gives a last empty name.
std::vector<std::string> split_names(std::string_view names)
{
    std::vector<std::string> parts;
    size_t begin = 0;
    // The `<=` lets the text after the last comma, even when empty, become a part; after that part
    // `begin` is past the end and the loop stops.
    while (begin <= names.size()) {
        size_t end = names.find(',', begin);
        if (end == std::string_view::npos) {
            end = names.size();
        }
        parts.emplace_back(names.substr(begin, end - begin));
        begin = end + 1;
    }
    return parts;
}

// A name that starts with "--" is long and any other name is short, each list in the order given.
CompletionOption named_option(std::string_view names, std::string_view help)
{
    CompletionOption option;
    for (std::string& name : split_names(names)) {
        (name.starts_with("--") ? option.long_names : option.short_names)
            .push_back(std::move(name));
    }
    option.help = help;
    return option;
}

// The program's own entry has an empty name, which the shell tables use as the key for the
// program.
CompletionCommand command_of(const Command& command, bool is_program)
{
    CompletionCommand result;
    result.name = is_program ? "" : std::string(command.name);
    result.help = command.help;
    for (const Option& option : command.options) {
        // An option whose names have no leading dash is the positional; a later one overwrites an
        // earlier one, so the last such option decides.
        if (!option.names.starts_with("-")) {
            result.positional = option.completes;
            result.positional_choices.assign(option.choices.begin(), option.choices.end());
            continue;
        }
        CompletionOption named = named_option(option.names, option.help);
        named.takes_value = option.takes != Takes::nothing;
        named.completes = option.completes;
        named.choices.assign(option.choices.begin(), option.choices.end());
        named.key = option.key();
        result.options.push_back(std::move(named));
    }
    // The help flag is added to every command, after the table's own options.
    result.options.push_back(named_option(kHelpFlagNames, kHelpFlagText));
    // `help` has no -V, as the parser builds it.
    if (command.run != nullptr) {
        result.options.push_back(named_option(kVersionFlagNames, kVersionFlagText));
    }
    return result;
}

}  // namespace

std::vector<CompletionCommand> completion_commands()
{
    // The program comes first, then the subcommands in the order `subcommands()` returns them.
    std::vector<CompletionCommand> commands{command_of(program_command(), true)};
    for (const Command& command : subcommands()) {
        commands.push_back(command_of(command, false));
    }
    return commands;
}

std::vector<std::string> option_words(const CompletionOption& option)
{
    std::vector<std::string> words = option.short_names;
    words.insert(words.end(), option.long_names.begin(), option.long_names.end());
    return words;
}

bool chooses_configuration(const CompletionOption& option)
{
    // The match is on the option's value key, so renaming its flags does not change the result.
    return option.key == "config" || option.key == "directory";
}

}  // namespace trovela
