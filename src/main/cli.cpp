// The command line: subcommands, options, help and version, and usage errors.
#include "main/cli.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iostream>

#include <CLI/CLI.hpp>

#include "config/config.hpp"

namespace trovela {

namespace {

constexpr int kUsageStatus = 2;

std::string version_line()
{
    return fmt::format("{} {}", kProgramName, kProgramVersion);
}

// Values of optional options are read back only when the option was given.
struct OptionalText {
    std::string value;
    CLI::Option* option = nullptr;

    void add(CLI::App& app, const std::string& names, const std::string& help,
             const std::string& value_name)
    {
        option = app.add_option(names, value, help)->type_name(value_name);
    }
    [[nodiscard]] std::optional<std::string> get() const
    {
        if (option == nullptr || option->count() == 0) {
            return std::nullopt;
        }
        return value;
    }
};

CLI::App* add_subcommand(CLI::App& app, const std::string& name, const std::string& about)
{
    CLI::App* sub = app.add_subcommand(name, about);
    sub->set_version_flag("-V,--version", version_line(), "Print version");
    return sub;
}

CLI::Option* add_required_flavor(CLI::App& sub, std::string& flavor, const std::string& help)
{
    return sub.add_option("-f,--flavor", flavor, help)->type_name("FLAVOR")->required();
}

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

int report_usage_error(const CLI::App& app, const CLI::ParseError& error)
{
    std::cerr << fmt::format("error: {}\n\nUsage: {}\n\nFor more information, try '--help'.\n",
                             error.what(), usage_of(active_app(app)));
    return kUsageStatus;
}

// `trovela help [COMMAND...]`: the help of the program, or of the subcommand named.
int print_help_topic(const CLI::App& app, const std::vector<std::string>& names)
{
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
    for (const char* name : kSubcommandNames) {
        suggestions.push_back({name, fmt::format("Did you mean the command '{}'?", name)});
    }
    return suggestions;
}

ParseOutcome parse_cli(const std::vector<std::string>& args)
{
    CLI::App app(kProgramAbout, kProgramName);
    app.set_help_flag("-h,--help", "Print help");
    app.set_version_flag("-V,--version", version_line(), "Print version");
    app.require_subcommand(0, 1);

    Cli cli;
    app.add_option("-c,--config", cli.config, "Path to config file")
        ->type_name("CONFIG")
        ->envname(kConfigEnvVar)
        ->default_val(std::string(kDefaultConfigPath));
    OptionalText directory;
    directory.add(app, "-C,--directory,--dir",
                  "Working directory (defaults to config file directory)", "DIRECTORY");
    app.add_flag("-v,--verbose", cli.verbose, "Verbose output");
    OptionalText flavor;
    flavor.add(app, "FLAVOR", "Flavor name (shortcut for 'trovela run -f <flavor>')", "");
    OptionalText channel;
    channel.add(app, "--channel", "Release channel (used with flavor shortcut)",
                "SHORTCUT_CHANNEL");
    app.add_option("-t,--bump-type", cli.shortcut_bump_type,
                   "Type of version bump (used with flavor shortcut)")
        ->type_name("SHORTCUT_BUMP_TYPE")
        ->capture_default_str();
    app.add_flag("-B,--no-bump", cli.shortcut_no_bump,
                 "Skip version bump (used with flavor shortcut)");
    app.add_flag("-K,--no-build", cli.shortcut_no_build,
                 "Skip build step (used with flavor shortcut)");
    app.add_flag("-U,--no-upload", cli.shortcut_no_upload,
                 "Skip upload step (used with flavor shortcut)");
    app.add_flag("-N,--no-notify", cli.shortcut_no_notify,
                 "Skip Discord notification (used with flavor shortcut)");
    app.add_flag("-s,--sftp", cli.shortcut_sftp,
                 "Force SFTP upload (skip Stowline even if configured; used with flavor shortcut)");

    BumpCommand bump;
    CLI::App* bump_app = add_subcommand(app, "bump", "Bump version in pubspec.yaml");
    bump_app->add_option("-t,--type", bump.type, "Type of bump: build, patch, minor, major")
        ->type_name("TYPE")
        ->capture_default_str();
    bump_app->add_flag("-m,--commit", bump.commit,
                       "Auto-commit the version bump (if git config enabled)");

    BuildCommand build;
    CLI::App* build_app = add_subcommand(app, "build", "Run build commands for a flavor");
    add_required_flavor(*build_app, build.flavor, "Flavor to build");

    UploadCommand upload;
    OptionalText upload_channel;
    OptionalText upload_changelog;
    CLI::App* upload_app =
        add_subcommand(app, "upload", "Upload APKs/AABs via SFTP or Stowline API");
    add_required_flavor(*upload_app, upload.flavor, "Flavor that was built");
    upload_channel.add(*upload_app, "-c,--channel", "Release channel (for Stowline uploads)",
                       "CHANNEL");
    upload_changelog.add(*upload_app, "-l,--changelog", "Changelog/release notes", "CHANGELOG");
    upload_app->add_flag("-s,--sftp", upload.sftp,
                         "Force SFTP upload (skip Stowline even if configured)");

    NotifyCommand notify;
    OptionalText notify_results;
    CLI::App* notify_app = add_subcommand(app, "notify", "Send Discord notification");
    add_required_flavor(*notify_app, notify.flavor, "Flavor to report");
    notify_results.add(*notify_app, "-r,--results",
                       "Upload results (JSON format, typically piped from upload command): the "
                       "JSON text, - to read it from standard input, or @FILE to read it from "
                       "a file",
                       "RESULTS");

    RunCommand run;
    OptionalText run_channel;
    OptionalText run_changelog;
    CLI::App* run_app =
        add_subcommand(app, "run", "Run full pipeline: bump → build → upload → notify");
    add_required_flavor(*run_app, run.flavor, "Flavor to build and deploy");
    run_app
        ->add_option("-t,--bump-type", run.bump_type,
                     "Type of version bump: build, patch, minor, major")
        ->type_name("BUMP_TYPE")
        ->capture_default_str();
    run_channel.add(*run_app, "-c,--channel", "Release channel (for Stowline uploads)", "CHANNEL");
    run_changelog.add(*run_app, "-l,--changelog", "Changelog/release notes", "CHANGELOG");
    run_app->add_flag("-B,--no-bump", run.no_bump, "Skip version bump");
    run_app->add_flag("-K,--no-build", run.no_build, "Skip build step");
    run_app->add_flag("-U,--no-upload", run.no_upload, "Skip upload step");
    run_app->add_flag("-N,--no-notify", run.no_notify, "Skip Discord notification");
    run_app->add_flag("-s,--sftp", run.sftp,
                      "Force SFTP upload (skip Stowline even if configured)");

    CLI::App* version_app =
        add_subcommand(app, "version", "Show current version from pubspec.yaml");
    CLI::App* flavors_app = add_subcommand(app, "flavors", "List available flavors");
    CLI::App* validate_app = add_subcommand(app, "validate", "Validate config file");

    SyncCommand sync;
    OptionalText sync_channel;
    CLI::App* sync_app = add_subcommand(app, "sync", "Sync version from Stowline remote");
    sync_channel.add(*sync_app, "-c,--channel", "Release channel to sync from", "CHANNEL");
    CLI::Option* sync_bump =
        sync_app->add_flag("-b,--bump", sync.bump, "Bump build number after syncing");
    bool sync_no_bump = false;
    sync_app
        ->add_flag("-B,--no-bump", sync_no_bump,
                   "Do not bump the build number after syncing: take the remote version only "
                   "when it is ahead, and change nothing otherwise")
        ->excludes(sync_bump);

    InitCommand init;
    CLI::App* init_app =
        add_subcommand(app, "init", "Initialize a new config file (interactive wizard)");
    init_app->add_flag("-f,--force", init.force, "Force overwrite if file exists");

    std::vector<std::string> help_topics;
    CLI::App* help_app =
        app.add_subcommand("help", "Print this message or the help of the given subcommand(s)");
    help_app->add_option("COMMAND", help_topics, "The subcommand whose help to print")
        ->type_name("COMMAND");

    try {
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(std::move(reversed));
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {
            app.exit(error);  // help or version, on standard output
            return 0;
        }
        return report_usage_error(app, error);
    }

    if (help_app->parsed()) {
        return print_help_topic(app, help_topics);
    }

    cli.directory = directory.get();
    cli.flavor_shortcut = flavor.get();
    cli.shortcut_channel = channel.get();
    if (bump_app->parsed()) {
        cli.command = bump;
    } else if (build_app->parsed()) {
        cli.command = build;
    } else if (upload_app->parsed()) {
        upload.channel = upload_channel.get();
        upload.changelog = upload_changelog.get();
        cli.command = upload;
    } else if (notify_app->parsed()) {
        notify.results = notify_results.get();
        cli.command = notify;
    } else if (run_app->parsed()) {
        run.channel = run_channel.get();
        run.changelog = run_changelog.get();
        cli.command = run;
    } else if (version_app->parsed()) {
        cli.command = VersionCommand{};
    } else if (flavors_app->parsed()) {
        cli.command = FlavorsCommand{};
    } else if (validate_app->parsed()) {
        cli.command = ValidateCommand{};
    } else if (sync_app->parsed()) {
        sync.channel = sync_channel.get();
        sync.bump = !sync_no_bump;
        cli.command = sync;
    } else if (init_app->parsed()) {
        cli.command = init;
    }
    return cli;
}

}  // namespace trovela
