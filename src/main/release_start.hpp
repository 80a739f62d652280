// The start of a release by `run` or the flavor shortcut, before the pipeline: the dry-run
// notice, the configuration, and the connection checks of `--check`.
#pragma once

#include "config/config.hpp"
#include "main/command_table.hpp"
#include "main/run_pipeline.hpp"

namespace trovela {

// Prints the dry-run notice first when `options` (run's own, or the program's for the
// shortcut) ask for a dry run, then loads the configuration. A dry run or a checked run
// leaves `.gitignore` alone here: nothing is to change before the checks passed.
Config load_release_config(const Invocation& invocation, const OptionValues& options);

// With `--check`, logs in to every destination `request` would send to and throws when one
// fails; then, unless this is a dry run, does the `.gitignore` upkeep the load postponed.
void check_before_release(const Invocation& invocation, const OptionValues& options,
                          const Config& config, const RunRequest& request);

}  // namespace trovela
