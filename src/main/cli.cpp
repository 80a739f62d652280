// The command line: the command table as a parser, help and version, and usage errors.
#include "main/cli.hpp"

#include <fmt/format.h>

#include <deque>
#include <iostream>

#include <CLI/CLI.hpp>

#include "main/safety_flags.hpp"

namespace trovela {

namespace {

constexpr int kUsageStatus = 2;

std::string version_line()
{
    return fmt::format("{} {}", kProgramName, kProgramVersion);
}

// One option of the table and the storage the parser fills for it.
struct Binding {
    const Option* option = nullptr;
    CLI::Option* parsed = nullptr;
    bool flag = false;
    std::string text{};
    std::vector<std::string> texts{};

    void add_to(CLI::App& app)
    {
        const std::string names(option->names);
        const std::string help(option->help);
        switch (option->takes) {
            case Takes::nothing:
                parsed = app.add_flag(names, flag, help);
                break;
            case Takes::value:
                parsed = app.add_option(names, text, help);
                break;
            case Takes::values:
                parsed = app.add_option(names, texts, help);
                break;
        }
        if (option->takes != Takes::nothing) {
            parsed->type_name(std::string(option->value_name));
        }
        if (!option->env.empty()) {
            parsed->envname(std::string(option->env));
        }
        if (!option->default_value.empty()) {
            parsed->default_val(std::string(option->default_value));
        }
        if (option->required) {
            parsed->required();
        }
        if (!option->excludes.empty()) {
            parsed->excludes(std::string(option->excludes));
        }
    }

    void read_into(OptionValues& values) const
    {
        const std::string key = option->key();
        if (option->takes == Takes::nothing) {
            values.set_flag(key, flag);
        } else if (option->takes == Takes::values) {
            values.set_texts(key, texts);
        } else if (parsed->count() > 0 || !option->default_value.empty()) {
            values.set_texts(key, {text});
        } else {
            values.set_texts(key, {});
        }
    }
};

// A command of the table as the parser's app, with its options' storage. The options are
// added when the command is about to be parsed or its help shown: building every command's
// options on each start would cost more than the rest of a short command's work.
struct BoundCommand {
    const Command* command = nullptr;
    CLI::App* app = nullptr;
    std::deque<Binding> bindings;
    bool bound = false;

    BoundCommand(const Command& entry, CLI::App& target) : command(&entry), app(&target) {}

    void bind_options()
    {
        if (bound) {
            return;
        }
        bound = true;
        if (command->run != nullptr) {
            app->set_version_flag(std::string(kVersionFlagNames), version_line(),
                                  std::string(kVersionFlagText));
        }
        for (const Option& option : command->options) {
            bindings.push_back(Binding{.option = &option});
            bindings.back().add_to(*app);
        }
    }

    [[nodiscard]] OptionValues values() const
    {
        OptionValues values;
        for (const Binding& binding : bindings) {
            binding.read_into(values);
        }
        return values;
    }
};

// The parser built from the table: the program's app and one subcommand per entry.
struct CommandLine {
    CLI::App app{std::string(program_command().help), std::string(program_command().name)};
    BoundCommand program{program_command(), app};
    std::deque<BoundCommand> commands;

    CommandLine()
    {
        app.set_help_flag(std::string(kHelpFlagNames), std::string(kHelpFlagText));
        app.require_subcommand(0, 1);
        program.bind_options();
        for (const Command& entry : subcommands()) {
            BoundCommand& command = commands.emplace_back(
                entry, *app.add_subcommand(std::string(entry.name), std::string(entry.help)));
            command.app->preparse_callback([&command](std::size_t) { command.bind_options(); });
        }
    }

    // The subcommand whose app is `sub`, with its options.
    void bind_options_of(const CLI::App& sub)
    {
        for (BoundCommand& command : commands) {
            if (command.app == &sub) {
                command.bind_options();
            }
        }
    }

    // The subcommand the parser entered, if any.
    [[nodiscard]] const BoundCommand* chosen() const
    {
        for (const BoundCommand& command : commands) {
            if (command.app->parsed()) {
                return &command;
            }
        }
        return nullptr;
    }
};

// The subcommand's usage line, listing its required options.
std::string usage_of(const CLI::App& app)
{
    std::string usage = kProgramName;
    if (app.get_parent() == nullptr) {
        return usage + " [OPTIONS] [FLAVOR] [COMMAND]";
    }
    usage += " " + app.get_name() + " [OPTIONS]";
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_required() && !option->get_lnames().empty()) {
            usage +=
                fmt::format(" --{} <{}>", option->get_lnames().front(), option->get_type_name());
        } else if (option->get_required() && !option->nonpositional()) {
            usage += fmt::format(" <{}>", option->get_name());
        }
    }
    return usage;
}

// The deepest subcommand that the parser entered, for the usage line of an error.
const CLI::App& active_app(const CLI::App& app)
{
    const auto parsed = app.get_subcommands();
    return parsed.empty() ? app : *parsed.front();
}

int report_usage_error(const CLI::App& app, std::string_view message)
{
    std::cerr << fmt::format("error: {}\n\nUsage: {}\n\nFor more information, try '--help'.\n",
                             message, usage_of(active_app(app)));
    return kUsageStatus;
}

int report_usage_error(const CLI::App& app, const CLI::ParseError& error)
{
    return report_usage_error(app, error.what());
}

// `trovela help [COMMAND...]`: the help of the program, or of the subcommand named.
int print_help_topic(CommandLine& line, const std::vector<std::string>& names)
{
    const CLI::App& app = line.app;
    const CLI::App* topic = &app;
    for (const std::string& name : names) {
        const auto subcommands =
            topic->get_subcommands([&](const CLI::App* sub) { return sub->get_name() == name; });
        if (subcommands.empty()) {
            const auto hint = nearest_suggestion(name, subcommand_suggestions());
            std::cerr << fmt::format(
                "error: unrecognized subcommand '{}'\n{}\nUsage: {}\n\n"
                "For more information, try '--help'.\n",
                name, hint ? *hint + "\n" : "", usage_of(app));
            return kUsageStatus;
        }
        topic = subcommands.front();
        line.bind_options_of(*topic);
    }
    // Through the formatter: App::help would show the help of the subcommand that was
    // parsed, which is `help` itself.
    const std::string path =
        topic == &app ? kProgramName : fmt::format("{} {}", kProgramName, topic->get_name());
    std::cout << topic->get_formatter()->make_help(topic, path, CLI::AppFormatMode::Normal);
    return 0;
}

}  // namespace

std::vector<Suggestion> subcommand_suggestions()
{
    std::vector<Suggestion> suggestions;
    for (const Command& command : subcommands()) {
        suggestions.push_back({std::string(command.name),
                               fmt::format("Did you mean the command '{}'?", command.name)});
    }
    return suggestions;
}

ParseOutcome parse_cli(const std::vector<std::string>& args)
{
    CommandLine line;
    try {
        line.app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {
            line.app.exit(error);  // help or version, on standard output
            return 0;
        }
        return report_usage_error(line.app, error);
    }

    Cli cli{line.program.values(), &program_command(), {}};
    const BoundCommand* chosen = line.chosen();
    if (chosen == nullptr) {
        cli.options = cli.program;
    } else {
        cli.options = chosen->values();
        if (chosen->command->run == nullptr) {
            return print_help_topic(line, cli.options.texts("COMMAND"));
        }
        cli.command = chosen->command;
    }
    if (const auto refusal = carry_safety_flags(cli)) {
        return report_usage_error(line.app, *refusal);
    }
    return cli;
}

}  // namespace trovela
