// The handler of each subcommand: they take the loaded configuration and the parsed
// arguments, print their progress, and throw Error when the command fails.
#pragma once

#include <string>

#include "config/config.hpp"
#include "main/cli.hpp"

namespace trovela {

// The configuration the commands work on; a failure is wrapped in "Failed to load config
// from {path}".
Config load_command_config(const std::string& config_path);

void run_bump_command(const Config& config, const BumpCommand& command);
void run_build_command(const Config& config, const BuildCommand& command);
void run_upload_command(const Config& config, const UploadCommand& command, bool verbose);
void run_notify_command(const Config& config, const NotifyCommand& command);
void run_run_command(const Config& config, const RunCommand& command, bool verbose);
// Prints the current version of the project of type `project_type`, alone on its line.
void show_version(const std::string& project_type);
// Prints the flavors in the order of the configuration; cannot fail.
void list_flavors(const Config& config);
void run_validate_command(const Config& config);
void run_sync_command(const Config& config, const SyncCommand& command, bool verbose);
// The init wizard; no configuration is loaded, so a broken file can be replaced.
void run_init_command(const std::string& config_path);
// Started without arguments: the menu, or the wizard when there is no configuration.
void run_menu_command(const std::string& config_path);

}  // namespace trovela
