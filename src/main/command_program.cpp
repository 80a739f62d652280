// The program without a subcommand: `trovela FLAVOR` runs the pipeline for the flavor, and
// no word at all opens the menu.
#include <fmt/format.h>

#include <vector>

#include "config/flavor_suggestions.hpp"
#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/text/suggestion.hpp"
#include "main/cli.hpp"
#include "main/commands.hpp"
#include "main/error_hints.hpp"
#include "main/network_commands.hpp"
#include "main/release_start.hpp"

namespace trovela {

namespace {

constexpr const char* kMenuTerminalHint =
    "The menu needs a terminal; without one, name the task on the command line, for "
    "example 'trovela FLAVOR' or 'trovela run -f FLAVOR' ('trovela --help' lists every "
    "command).";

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
Config load_shortcut_config(const Invocation& invocation, const RunRequest& request)
{
    try {
        return load_release_config(invocation, invocation.program);
    } catch (const Error& error) {
        const auto hint = nearest_suggestion(request.flavor, subcommand_suggestions());
        if (!hint) {
            throw;
        }
        throw with_hint_line(error, *hint);
    }
}

void run_flavor_shortcut(const Invocation& invocation, const std::string& flavor)
{
    RunRequest request = pipeline_request(flavor, invocation.program, invocation.verbose());
    request.resume_command = resume_command_line(invocation, flavor, true);
    const Config config = load_shortcut_config(invocation, request);
    if (find_flavor(config, flavor) == nullptr) {
        unknown_flavor(config, flavor);
    }
    check_before_release(invocation, invocation.program, config, request);
    run_pipeline(config, request);
}

}  // namespace

void run_program_command(const Invocation& invocation)
{
    if (const auto flavor = invocation.program.optional_text("FLAVOR")) {
        run_flavor_shortcut(invocation, *flavor);
        return;
    }
    // Without a configuration the menu opens the wizard.
    const std::string config_path = invocation.config_path();
    with_terminal_hint(path_entry_exists(config_path) ? std::string(kMenuTerminalHint)
                                                      : wizard_terminal_hint(config_path),
                       [&] { run_menu_command(config_path); });
}

}  // namespace trovela
