// Runs the built trovela binary as a user would, and captures what it printed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trovela::testing {

struct RunResult {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

struct RunOptions {
    std::filesystem::path directory;
    // Variables to set (value) or remove (nullopt) in the child's environment.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    std::string input;  // standard input; closed after it is written
};

// The binary under test, from TROVELA_BIN (set by CTest).
std::filesystem::path trovela_binary();

RunResult run_trovela(const std::vector<std::string>& args, const RunOptions& options);

}  // namespace trovela::testing
