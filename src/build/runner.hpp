// The build step: a flavor's build commands, one after another, with a spinner.
#pragma once

#include <string>
#include <string_view>

#include "config/config.hpp"

namespace trovela {

// Runs the build commands of the flavor with key `flavor` in list order, each through the
// platform's shell with the flavor's `env` added to the inherited environment. While a
// command runs, its latest output line shows in a spinner; all output is collected and
// printed to standard error only when a command fails, which stops the build.
//
// Throws Error "Flavor '{}' not found in config", the dangerous-command guard's error
// (both before anything is printed), "Failed to spawn command: {}" or "Failed to wait
// for command" (with the system's reason), or "Build failed. See output above for
// details." with the causes "Command N of M failed: LINE" and how it ended ("exit status 1",
// "killed by signal 9 (Killed)"). After Ctrl-C, SIGTERM or SIGHUP, which reach the running
// command too, it throws interrupt::Interrupted once that command ended.
void run_build(const Config& config, const std::string& flavor);

// What `run_build` would run, with nothing started: the heading, each command line with the
// names of the flavor's `env` variables (never their values), and a line saying the build
// did not run. Throws what `run_build` throws before its first command.
void preview_build(const Config& config, const std::string& flavor);

// An empty line and "→ Building flavor: LABEL".
void print_build_heading(std::string_view label);

}  // namespace trovela
