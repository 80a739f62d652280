// `trovela run -f FLAVOR` and the flavor shortcut: a whole release in one go.
#include "core/text/text.hpp"
#include "main/commands.hpp"
#include "main/network_commands.hpp"
#include "main/release_start.hpp"
#include "main/run_pipeline.hpp"

namespace trovela {

// Shared by run and the flavor shortcut. The shortcut passes the program's options, which store
// the same keys (bump-type, channel, no-bump and so on), so one reader serves both. The changelog
// is left out because only run defines --changelog.
RunRequest pipeline_request(std::string flavor, const OptionValues& options, bool verbose)
{
    RunRequest request;
    request.flavor = std::move(flavor);
    request.bump_type = options.text("bump-type");
    request.channel = options.optional_text("channel");
    request.no_bump = options.flag("no-bump");
    request.no_build = options.flag("no-build");
    request.no_upload = options.flag("no-upload");
    request.no_notify = options.flag("no-notify");
    request.sftp = options.flag("sftp");
    request.verbose = verbose;
    request.results_file = options.optional_text("results-file");
    request.dry_run = options.flag("dry-run");
    request.resume = options.flag("resume");
    return request;
}

// Builds the command a user can paste to finish a failed release. It repeats -C and a non-default
// -c so the command runs against the same project. Example: directory app, default config and
// flavor prod through run gives trovela -C app run -f prod --resume, with each word passed through
// shell_word.
std::string resume_command_line(const Invocation& invocation, const std::string& flavor,
                                bool shortcut)
{
    std::string line = "trovela";
    if (const auto directory = invocation.program.optional_text("directory")) {
        line += " -C " + shell_word(*directory);
    }
    if (const std::string config = invocation.config_path(); config != kDefaultConfigPath) {
        line += " -c " + shell_word(config);
    }
    line += shortcut ? " " + shell_word(flavor) : " run -f " + shell_word(flavor);
    return line + " --resume";
}

void run_run_command(const Invocation& invocation)
{
    RunRequest request = pipeline_request(invocation.options.text("flavor"), invocation.options,
                                          invocation.verbose());
    // Set after pipeline_request because only run has this option, and its resume line uses the
    // run -f form instead of the shortcut's.
    request.changelog = invocation.options.optional_text("changelog");
    request.resume_command = resume_command_line(invocation, request.flavor, false);
    // Loaded from the run's own options, just as the shortcut passes the program's options at the
    // same point.
    const Config config = load_release_config(invocation, invocation.options);
    check_before_release(invocation, invocation.options, config, request);
    run_pipeline(config, request);
}

}  // namespace trovela
