// Runs the built trovela binary as a user would, and captures what it prints.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trovela::testing {

// The exit status in a waitpid() `wait_status`, or 128 + the signal that killed the process,
// as a shell reports it.
inline int exit_status_of(int wait_status)
{
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

struct RunResult {
    int status = -1;  // the exit status, or 128 + the signal that killed the process
    std::string out;
    std::string err;
};

struct RunOptions {
    std::filesystem::path program;    // empty: the binary under test
    std::filesystem::path directory;  // empty: the test's current folder
    // Variables to set (value) or remove (nullopt) in the test's own environment.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    // The file standard input reads; empty: /dev/null.
    std::filesystem::path stdin_file;
    // Starts the binary in a process group of its own, as a shell starts a job.
    bool own_process_group = false;
    // Starts the binary in a session of its own, without a controlling terminal, as CI, a
    // container or a service starts it.
    bool own_session = false;
    // Called on a separate thread with the process id while the binary runs.
    std::function<void(pid_t)> while_running;
};

// The binary under test (TROVELA_BIN, set by CTest).
std::filesystem::path trovela_binary();

// Runs trovela with `args` and waits for it.
RunResult run_trovela(const std::vector<std::string>& args, const RunOptions& options = {});

// Runs another program (a shell, a validator) the same way, with `program` as its path.
RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

}  // namespace trovela::testing
