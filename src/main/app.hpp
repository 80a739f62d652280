// The program as a whole: parse, run one command, report.
#pragma once

#include <string>
#include <vector>

#include "main/cli.hpp"

namespace trovela {

// Runs the command that `cli` asks for. Throws Error when it fails.
void run_cli(const Cli& cli);

// The process entry's work: returns the exit status (0 success, 1 error, 2 usage error,
// 130 when the user pressed Ctrl-C at a prompt).
// An error chain is printed to standard error once, here.
int run_main(const std::vector<std::string>& args);

}  // namespace trovela
