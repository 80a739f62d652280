// What the command table's handlers and the menu call: they take the loaded configuration,
// print their progress, and throw Error when the command fails.
#pragma once

#include <optional>
#include <string>

#include "config/config.hpp"
#include "main/command_table.hpp"
#include "main/run_pipeline.hpp"

namespace trovela {

struct UploadCommand {
    std::string flavor;
    std::optional<std::string> channel;
    std::optional<std::string> changelog;
    bool sftp = false;
    std::optional<std::string> results_file;  // --results-file
};
struct NotifyCommand {
    std::string flavor;
    // The JSON text itself, or "-" for standard input, or "@" and the path of a file.
    std::optional<std::string> results;
};

// The configuration the commands work on; a failure is wrapped in "Failed to load config
// from {path}".
Config load_command_config(const std::string& config_path,
                           LocalFileUpkeep upkeep = LocalFileUpkeep::now);

void run_upload_command(const Config& config, const UploadCommand& command, bool verbose);
void run_notify_command(const Config& config, const NotifyCommand& command);
// `notify --dry-run`: each message as it would be posted, nothing sent.
void preview_notify_command(const Config& config, const NotifyCommand& command);
// Prints the current version of the project of type `project_type`, alone on its line.
void show_version(const std::string& project_type);
// Prints the flavors in the order of the configuration; cannot fail.
void list_flavors(const Config& config);
// `flavors --names`: the flavor keys alone, one per line; nothing at all when there is no
// configuration file, so that shell completion works anywhere.
void print_flavor_names(const Invocation& invocation);
// `completions SHELL`. Throws "Unsupported shell '{}'. Use: bash, zsh, or fish".
void print_completion_script(const std::string& shell);
// `schema`: the JSON Schema of the main file, or of the local file with `local`.
void print_config_schema(bool local);
// The offline checks of the configuration (`validate`).
void run_validate_command(const Config& config);
// Started without arguments: the menu, or the wizard when there is no configuration.
void run_menu_command(const std::string& config_path);

// The pipeline's request from the options that `run` and the flavor shortcut share (the
// shortcut has no changelog).
RunRequest pipeline_request(std::string flavor, const OptionValues& options, bool verbose);

// The command that finishes a failed release of `flavor` started by `invocation`: the
// flavor shortcut's form when `shortcut`, else `run`'s, with the same -C and -c.
std::string resume_command_line(const Invocation& invocation, const std::string& flavor,
                                bool shortcut);

// The init wizard's handler; no configuration is loaded, so a broken file can be replaced.
void run_init_command(const Invocation& invocation);

}  // namespace trovela
