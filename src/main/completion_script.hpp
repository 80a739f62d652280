// Shell completion scripts, written from the command table.
#pragma once

#include <string>
#include <string_view>

namespace trovela {

inline constexpr std::string_view kCompletionShells[] = {"bash", "zsh", "fish"};

// The script for `shell` (one of kCompletionShells). It completes subcommands, options,
// option values of a fixed set, files and folders, and the flavor names that
// `trovela flavors --names` prints for the configuration chosen on the command line.
// Throws Error "Unsupported shell '{}'. Use: bash, zsh, or fish".
std::string completion_script(std::string_view shell);

// The scripts of each shell.
std::string bash_completion_script();
std::string zsh_completion_script();
std::string fish_completion_script();

// The shell functions that bash and zsh share: what each option's value is, each
// command's option words and what its other words complete to.
std::string posix_completion_tables();

}  // namespace trovela
