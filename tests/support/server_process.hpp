// Starting and stopping the helper programs the SSH server fixtures run: servers, key tools.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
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

// How to start one server on a loopback port.
struct ServerLaunch {
    std::string name;  // in messages: "sshd"
    // Writes the configuration for the port and returns the command line.
    std::function<std::vector<std::string>(std::uint16_t port)> prepare;
    std::filesystem::path output;  // the server's standard output and error
    std::function<bool()> listening;
    std::string port_taken;  // what its output says when the port was taken meanwhile
};

struct RunningServer {
    pid_t pid = -1;
    std::uint16_t port = 0;
};

// Starts the server on free loopback ports until it listens, trying another port when the
// one chosen was taken meanwhile; throws std::runtime_error with its output when it fails.
RunningServer start_on_free_port(const ServerLaunch& launch);

}  // namespace trovela::testing
