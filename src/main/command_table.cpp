// The command table: every command's name, help, options and handler, in one place.
#include "main/command_table.hpp"

#include <fmt/format.h>

#include "build/runner.hpp"
#include "config/loader.hpp"
#include "core/error.hpp"
#include "core/files/file.hpp"
#include "main/commands.hpp"
#include "main/completion_script.hpp"
#include "main/dry_run.hpp"
#include "main/network_commands.hpp"
#include "version/bump.hpp"

namespace trovela {

namespace {

// What `bump -t` and `run -t` raise when not told: the build number.
constexpr const char* kDefaultBumpRequest = "build";

// There are two help texts for one option. The program-level text says it applies to the flavor
// shortcut, as does the help of every shortcut option.
constexpr const char* kResultsFileHelp =
    "Write the project, flavor, version, upload results and whether the release was "
    "announced to FILE as JSON when the command ends";
constexpr const char* kResultsFileShortcutHelp =
    "Write the project, flavor, version, upload results and whether the release was "
    "announced to FILE as JSON when the command ends (used with flavor shortcut)";

// The program's own entry. Its options are those given before a subcommand, and they double as the
// flavor shortcut's release options, read by pipeline_request under the same keys as run's. The
// short names differ: here -c is the config file, and the shortcut's channel has only --channel.
const Command kProgram = {
    kProgramName,
    "Blazing fast Flutter build, version bump, upload, and notification tool",
    {
        value("-c,--config", "CONFIG", "Path to config file")
            .with_env("TROVELA_CONFIG")
            .with_default(kDefaultConfigPath)
            .completing(Completes::file),
        value("-C,--directory,--dir", "DIRECTORY",
              "Working directory (defaults to config file directory)")
            .completing(Completes::directory),
        flag("-v,--verbose", "Verbose output"),
        value("FLAVOR", "", "Flavor name (shortcut for 'trovela run -f <flavor>')")
            .completing(Completes::flavor),
        value("--channel", "SHORTCUT_CHANNEL", "Release channel (used with flavor shortcut)"),
        value("-t,--bump-type", "SHORTCUT_BUMP_TYPE",
              "Type of version bump (used with flavor shortcut)")
            .with_default(kDefaultBumpRequest)
            .with_choices(kBumpTypeNames),
        flag("-B,--no-bump", "Skip version bump (used with flavor shortcut)"),
        flag("-K,--no-build", "Skip build step (used with flavor shortcut)"),
        flag("-U,--no-upload", "Skip upload step (used with flavor shortcut)"),
        flag("-N,--no-notify", "Skip Discord notification (used with flavor shortcut)"),
        flag("-s,--sftp",
             "Force SFTP upload (skip Stowline even if configured; used with flavor shortcut)"),
        value("--results-file", "FILE", kResultsFileShortcutHelp).completing(Completes::file),
        flag("--dry-run",
             "Show what the release would do; change nothing (used with flavor shortcut)"),
        flag("--check",
             "Log in to the upload target and webhooks first; stop before the bump if one fails "
             "(used with flavor shortcut)"),
        flag("--resume",
             "Finish the last release of the flavor after a failure (no second bump; "
             "build and upload only what is missing; used with flavor shortcut)"),
    },
    run_program_command,
};

// The run_*_handler and run_*_command handlers of network_commands.hpp reach a server or a
// repository; the program for the local commands hands them over to the whole program.
const Command kCommands[] = {
    {
        "bump",
        "Bump version in pubspec.yaml",
        {
            value("-t,--type", "TYPE", "Type of bump: build, patch, minor, major")
                .with_default(kDefaultBumpRequest)
                .with_choices(kBumpTypeNames),
            flag("-m,--commit", "Auto-commit the version bump (if git config enabled)"),
            flag("--dry-run",
                 "Show the new version and the files it would rewrite; change nothing"),
        },
        [](const Invocation& in) {
            // A committing bump hands the whole invocation to run_bump_with_commit_handler and
            // returns before the dry-run test and the config load below.
            if (in.options.flag("commit")) {
                run_bump_with_commit_handler(in);
                return;
            }
            const std::string type = in.options.text("type");
            // starts_dry_run prints the announcement when the flag is set. The preview then loads
            // the config with the local file's upkeep put off, so the project is not touched.
            if (in.starts_dry_run()) {
                (void)preview_version_files_bump(type, in.load_config_for_dry_run(),
                                                 default_type_folders());
                return;
            }
            (void)bump_version_files(type, in.load_config(), default_type_folders());
        },
    },
    {
        "build",
        "Run build commands for a flavor",
        {
            value("-f,--flavor", "FLAVOR", "Flavor to build")
                .as_required()
                .completing(Completes::flavor),
            flag("--dry-run", "Show the build commands; run none"),
        },
        [](const Invocation& in) {
            // The same split as bump: a dry run previews with the deferred-upkeep load, and a real
            // build loads normally.
            if (in.starts_dry_run()) {
                preview_build(in.load_config_for_dry_run(), in.options.text("flavor"));
                return;
            }
            run_build(in.load_config(), in.options.text("flavor"));
        },
    },
    {
        "upload",
        "Upload APKs/AABs via SFTP or Stowline API",
        {
            value("-f,--flavor", "FLAVOR", "Flavor that was built")
                .as_required()
                .completing(Completes::flavor),
            value("-c,--channel", "CHANNEL", "Release channel (for Stowline uploads)"),
            value("-l,--changelog", "CHANGELOG", "Changelog/release notes"),
            flag("-s,--sftp", "Force SFTP upload (skip Stowline even if configured)"),
            value("--results-file", "FILE", kResultsFileHelp).completing(Completes::file),
            flag("--dry-run", "Show each file and where it would go; send nothing"),
        },
        run_upload_handler,
    },
    {
        "notify",
        "Send Discord notification",
        {
            value("-f,--flavor", "FLAVOR", "Flavor to report")
                .as_required()
                .completing(Completes::flavor),
            value("-r,--results", "RESULTS",
                  "Upload results (JSON format, typically piped from upload command): the JSON "
                  "text, - to read it from standard input, or @FILE to read it from a file"),
            flag("--dry-run", "Print each message as it would be posted; post nothing"),
        },
        run_notify_handler,
    },
    {
        "run",
        "Run full pipeline: bump → build → upload → notify",
        {
            value("-f,--flavor", "FLAVOR", "Flavor to build and deploy")
                .as_required()
                .completing(Completes::flavor),
            value("-t,--bump-type", "BUMP_TYPE", "Type of version bump: build, patch, minor, major")
                .with_default(kDefaultBumpRequest)
                .with_choices(kBumpTypeNames),
            value("-c,--channel", "CHANNEL", "Release channel (for Stowline uploads)"),
            value("-l,--changelog", "CHANGELOG", "Changelog/release notes"),
            flag("-B,--no-bump", "Skip version bump"),
            flag("-K,--no-build", "Skip build step"),
            flag("-U,--no-upload", "Skip upload step"),
            flag("-N,--no-notify", "Skip Discord notification"),
            flag("-s,--sftp", "Force SFTP upload (skip Stowline even if configured)"),
            value("--results-file", "FILE", kResultsFileHelp).completing(Completes::file),
            flag("--dry-run", "Show what each step would do; change nothing"),
            flag("--check",
                 "Log in to the upload target and webhooks first; stop before the bump if one "
                 "fails"),
            flag("--resume",
                 "Finish the last release of the flavor after a failure (no second bump; "
                 "build and upload only what is missing)"),
        },
        run_run_command,
    },
    {
        "version",
        "Show current version from pubspec.yaml",
        {},
        [](const Invocation& in) { show_version(in.load_config().project.type); },
    },
    {
        "flavors",
        "List available flavors",
        {flag("--names",
              "Print the flavor names alone, one per line, and nothing when there "
              "is no config file (for scripts and shell completion)")},
        [](const Invocation& in) {
            // Checked first because it must work without a config file: print_flavor_names prints
            // nothing when the path has no entry, whereas list_flavors needs a loaded config.
            if (in.options.flag("names")) {
                print_flavor_names(in);
                return;
            }
            list_flavors(in.load_config());
        },
    },
    {
        "validate",
        "Validate config file",
        {flag("--connect",
              "Also log in to each upload destination and webhook, writing nothing there")},
        [](const Invocation& in) {
            // --connect hands the invocation to the network handler; without it, validation only
            // reads the file.
            if (in.options.flag("connect")) {
                run_validate_with_connect_handler(in);
                return;
            }
            run_validate_command(in.load_config());
        },
    },
    {
        "sync",
        "Sync version from Stowline remote",
        {
            value("-c,--channel", "CHANNEL", "Release channel to sync from"),
            // Bumping is the default; the flag is there to be explicit.
            flag("-b,--bump", "Bump build number after syncing"),
            flag("-B,--no-bump",
                 "Do not bump the build number after syncing: take the remote version only when "
                 "it is ahead, and change nothing otherwise")
                .excluding("--bump"),
            flag("--dry-run", "Ask the server, show the version it would set; write nothing"),
        },
        run_sync_handler,
    },
    {
        "init",
        "Initialize a new config file (interactive wizard)",
        {flag("-f,--force", "Force overwrite if file exists")},
        run_init_command,
    },
    {
        "completions",
        "Print a shell completion script (bash, zsh or fish)",
        {value("SHELL", "", "The shell: bash, zsh or fish")
             .as_required()
             .with_choices(kCompletionShells)},
        [](const Invocation& in) { print_completion_script(in.options.text("SHELL")); },
    },
    {
        "schema",
        "Print the JSON Schema of the config file, for editors",
        {flag("--local", "The schema of the local config file (trovela.local.yaml) instead")},
        [](const Invocation& in) { print_config_schema(in.options.flag("local")); },
    },
    {
        "help",
        "Print this message or the help of the given subcommand(s)",
        {values("COMMAND", "COMMAND", "The subcommand whose help to print")
             .completing(Completes::command)},
        nullptr,
    },
};

}  // namespace

// Gives the key under which the option's value is stored and looked up in OptionValues.
// '-c,--config' yields 'config', and '-C,--directory,--dir' yields 'directory' because the first
// long name wins. A positional such as 'FLAVOR' or 'SHELL' has no '--' name and yields its whole
// names text.
std::string Option::key() const
{
    // The first long name, else the positional's name.
    size_t begin = 0;
    // Walks the comma-separated names. For the last name, end is set to the size, and begin = end
    // + 1 then passes the size, which ends the loop.
    while (begin < names.size()) {
        size_t end = names.find(',', begin);
        if (end == std::string_view::npos) {
            end = names.size();
        }
        const std::string_view name = names.substr(begin, end - begin);
        if (name.starts_with("--")) {
            return std::string(name.substr(2));
        }
        begin = end + 1;
    }
    return std::string(names);
}

Option Option::with_default(std::string_view value) const
{
    // Each builder copies the option and changes one field. Chained calls in the table therefore
    // produce a new Option at each step, and the Option they start from is never changed.
    Option option = *this;
    option.default_value = value;
    return option;
}

Option Option::with_env(std::string_view variable) const
{
    Option option = *this;
    option.env = variable;
    return option;
}

Option Option::excluding(std::string_view other) const
{
    Option option = *this;
    option.excludes = other;
    return option;
}

Option Option::as_required() const
{
    Option option = *this;
    option.required = true;
    return option;
}

Option Option::completing(Completes what) const
{
    Option option = *this;
    option.completes = what;
    return option;
}

// Choices also switch completion to the choice list, so a .completing call placed later in a chain
// would replace that.
Option Option::with_choices(std::span<const std::string_view> values) const
{
    Option option = *this;
    option.completes = Completes::choices;
    option.choices = values;
    return option;
}

Option flag(std::string_view names, std::string_view help)
{
    // A flag takes no value. The parser binds it to a bool, and read_into stores it under its key
    // whether it is true or false.
    return Option{.names = names, .takes = Takes::nothing, .help = help};
}

Option value(std::string_view names, std::string_view value_name, std::string_view help)
{
    // For a single value, read_into stores the text only when the option was given or has a
    // default. Otherwise it stores an empty list for the key.
    return Option{.names = names, .takes = Takes::value, .value_name = value_name, .help = help};
}

Option values(std::string_view names, std::string_view value_name, std::string_view help)
{
    // Collects every occurrence into a list, as help COMMAND... needs for a path of subcommand
    // names.
    return Option{.names = names, .takes = Takes::values, .value_name = value_name, .help = help};
}

// The config option always has a text, because it defaults to kDefaultConfigPath and may also come
// from TROVELA_CONFIG.
std::string Invocation::config_path() const
{
    return program.text("config");
}

bool Invocation::verbose() const
{
    return program.flag("verbose");
}

// A plain load does the local file's upkeep at once. Flavor-name listing and dry runs use the
// LocalFileUpkeep::later form, so reading leaves the project unchanged.
Config Invocation::load_config() const
{
    return load_config(LocalFileUpkeep::now);
}

Config Invocation::load_config(LocalFileUpkeep upkeep) const
{
    return load_command_config(config_path(), upkeep);
}

// Also prints the dry-run announcement, so handlers call it once, at the point where they choose
// between preview and real work.
bool Invocation::starts_dry_run() const
{
    const bool dry_run = options.flag("dry-run");
    if (dry_run) {
        announce_dry_run();
    }
    return dry_run;
}

Config Invocation::load_config_for_dry_run() const
{
    return load_config(LocalFileUpkeep::later);
}

// Any Error from loading gets a context naming the path, so the report says which config file
// failed.
Config load_command_config(const std::string& config_path, LocalFileUpkeep upkeep)
{
    return with_context(fmt::format("Failed to load config from {}", config_path),
                        [&] { return load_config(path_from_utf8(config_path), upkeep); });
}

// Both accessors hand out the static tables, so the Command and Option pointers held by the
// parser's bindings stay valid for the whole run.
const Command& program_command()
{
    return kProgram;
}

// The order of kCommands is the order in which subcommands are added to the parser and offered as
// suggestions.
std::span<const Command> subcommands()
{
    return kCommands;
}

}  // namespace trovela
