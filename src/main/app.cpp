// The process entry's work: dispatch one command and turn its outcome into a status.
#include "main/app.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

#include "config/config.hpp"
#include "config/flavor_suggestions.hpp"
#include "config/loader.hpp"
#include "core/error.hpp"
#include "core/file.hpp"
#include "core/interrupt.hpp"
#include "core/suggestion.hpp"
#include "core/terminal_safe.hpp"
#include "interactive/prompts.hpp"
#include "main/commands.hpp"

namespace trovela {

namespace {

template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

// Error chains carry text from servers and file names; it is shown with its control
// characters replaced (line breaks and tabs stay, for the messages that span lines).
void print_error_report(const Error& error)
{
    std::fputs(terminal_safe_text(format_error_report(error)).c_str(), stderr);
}

void change_directory(const std::string& directory)
{
    if (::chdir(directory.c_str()) != 0) {
        throw Error(fmt::format("Failed to change directory to {}", directory),
                    system_error_text(errno));
    }
}

void check_init_target(const std::string& config_path)
{
    if (path_entry_exists(config_path)) {
        throw Error(
            fmt::format("Config file already exists: {}\nUse --force to overwrite, or run "
                        "without arguments for interactive menu",
                        config_path));
    }
}

// `error` with `hint` as a second line of its top message; the causes stay.
Error with_hint_line(const Error& error, const std::string& hint)
{
    const std::vector<std::string>& chain = error.chain();
    if (chain.size() == 1) {
        return Error(chain.front() + "\n" + hint);
    }
    Error result(chain.back());
    for (size_t i = chain.size() - 2; i > 0; --i) {
        result = result.wrapped(chain[i]);
    }
    return result.wrapped(chain.front() + "\n" + hint);
}

// Prompts fail with "not a terminal" wherever they are asked; only here is it known which
// task wanted them, and so what the user can do instead. `hint` becomes the second line.
template <typename Action>
void with_terminal_hint(const std::string& hint, Action&& action)
{
    try {
        std::forward<Action>(action)();
    } catch (const Error& error) {
        if (!prompts::is_not_a_terminal(error)) {
            throw;
        }
        throw with_hint_line(error, hint);
    }
}

std::string wizard_terminal_hint(const std::string& config_path)
{
    return fmt::format(
        "The config wizard needs a terminal for its questions: run 'trovela init' in one, or "
        "write {} yourself.",
        config_path);
}

constexpr const char* kMenuTerminalHint =
    "The menu needs a terminal; without one, name the task on the command line, for "
    "example 'trovela FLAVOR' or 'trovela run -f FLAVOR' ('trovela --help' lists every "
    "command).";

void dispatch(const Cli& cli, const CliCommand& command)
{
    if (const auto* init = std::get_if<InitCommand>(&command)) {
        if (!init->force) {
            check_init_target(cli.config);
        }
        with_terminal_hint(wizard_terminal_hint(cli.config), [&] { run_init_command(cli.config); });
        return;
    }
    const Config config = load_command_config(cli.config);
    std::visit(
        Overloaded{
            [&](const BumpCommand& bump) { run_bump_command(config, bump); },
            [&](const BuildCommand& build) { run_build_command(config, build); },
            [&](const UploadCommand& upload) { run_upload_command(config, upload, cli.verbose); },
            [&](const NotifyCommand& notify) { run_notify_command(config, notify); },
            [&](const RunCommand& run) { run_run_command(config, run, cli.verbose); },
            [&](const VersionCommand&) { show_version(config.project.type); },
            [&](const FlavorsCommand&) { list_flavors(config); },
            [&](const ValidateCommand&) { run_validate_command(config); },
            [&](const SyncCommand& sync) { run_sync_command(config, sync, cli.verbose); },
            [&](const InitCommand&) {},
        },
        command);
}

// The first word was taken for a flavor; it may as well be a mistyped command.
[[noreturn]] void unknown_flavor(const Config& config, const std::string& word)
{
    std::string message =
        fmt::format("Unknown flavor '{}'. Use 'trovela flavors' to see available flavors.", word);
    std::vector<Suggestion> candidates = subcommand_suggestions();
    for (Suggestion& flavor : flavor_suggestions(config)) {
        candidates.push_back(std::move(flavor));
    }
    if (const auto hint = nearest_suggestion(word, candidates)) {
        message += "\n" + *hint;
    }
    throw Error(message);
}

// The configuration for the flavor shortcut. When it cannot be loaded and the word looks
// like a mistyped command, that is more likely the user's trouble (`trovela inti` in a
// folder without a configuration), so the error suggests the command.
Config load_shortcut_config(const Cli& cli, const std::string& word)
{
    try {
        return load_command_config(cli.config);
    } catch (const Error& error) {
        const auto hint = nearest_suggestion(word, subcommand_suggestions());
        if (!hint) {
            throw;
        }
        throw with_hint_line(error, *hint);
    }
}

void run_flavor_shortcut(const Cli& cli, const std::string& flavor)
{
    const Config config = load_shortcut_config(cli, flavor);
    if (find_flavor(config, flavor) == nullptr) {
        unknown_flavor(config, flavor);
    }
    RunCommand run;
    run.flavor = flavor;
    run.bump_type = cli.shortcut_bump_type;
    run.channel = cli.shortcut_channel;
    run.no_bump = cli.shortcut_no_bump;
    run.no_build = cli.shortcut_no_build;
    run.no_upload = cli.shortcut_no_upload;
    run.no_notify = cli.shortcut_no_notify;
    run.sftp = cli.shortcut_sftp;
    run_run_command(config, run, cli.verbose);
}

}  // namespace

Config load_command_config(const std::string& config_path)
{
    return with_context(fmt::format("Failed to load config from {}", config_path),
                        [&] { return load_config(config_path); });
}

void run_cli(const Cli& cli)
{
    if (cli.directory) {
        change_directory(*cli.directory);
    }
    if (cli.command) {
        dispatch(cli, *cli.command);
    } else if (cli.flavor_shortcut) {
        run_flavor_shortcut(cli, *cli.flavor_shortcut);
    } else {
        // Without a configuration the menu opens the wizard.
        with_terminal_hint(path_entry_exists(cli.config) ? std::string(kMenuTerminalHint)
                                                         : wizard_terminal_hint(cli.config),
                           [&] { run_menu_command(cli.config); });
    }
}

int run_main(const std::vector<std::string>& args)
{
    const ParseOutcome outcome = parse_cli(args);
    if (const int* status = std::get_if<int>(&outcome)) {
        return *status;
    }
    try {
        run_cli(std::get<Cli>(outcome));
        std::fflush(stdout);
        // A signal recorded while work could not stop still ends the program as one.
        return interrupt::pending() ? interrupt::exit_status() : 0;
    } catch (const interrupt::Interrupted&) {
        // Ctrl-C or an ending signal, at a prompt or during work that stopped for it: the
        // terminal is already restored and nothing is reported.
        std::fflush(stdout);
        return interrupt::exit_status();
    } catch (const Error& error) {
        std::fflush(stdout);
        if (interrupt::pending()) {
            return interrupt::exit_status();  // the failure came from the interruption
        }
        print_error_report(error);
    } catch (const std::exception& error) {
        // A library's own exception that no layer turned into a chain.
        std::fflush(stdout);
        print_error_report(Error(error.what()));
    }
    return 1;
}

}  // namespace trovela
