// Starting and stopping the helper programs the SSH server fixtures run: servers, key tools.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace trovela::testing {

using EnvironmentAdditions = std::vector<std::pair<std::string, std::string>>;

// Starts `argv` in a process group of its own, with standard input from `input` and both
// outputs appended to `log`, with `env` added to the environment.
pid_t spawn(const std::vector<std::string>& argv, const std::filesystem::path& log,
            const EnvironmentAdditions& env = {}, const std::filesystem::path& input = "/dev/null");

// Runs a helper program to its end; throws std::runtime_error with its output when it fails.
// Returns what it printed.
std::string run_checked(const std::vector<std::string>& argv, const EnvironmentAdditions& env = {},
                        const std::string& input = "");

// Ends the process `pid` (SIGTERM) and reaps it; sets `pid` to -1. Does nothing for -1.
void stop(pid_t& pid);

// A port on 127.0.0.1 that was free a moment ago.
std::uint16_t free_loopback_port();

}  // namespace trovela::testing
