// Keeping the local configuration file out of git.
#pragma once

#include <filesystem>

namespace trovela {

// The comment line written above the entry.
inline constexpr std::string_view kGitignoreComment = "# trovela local config (sensitive data)";

// Makes sure a `.gitignore` covers the local file at `local_path`: walks from the local
// file's folder up through its parents as written (a relative path stops at the current
// folder); the first `.gitignore` found is extended unless a line already covers the
// file, else a `.gitignore` is created beside the first `.git` found. Prints a notice to
// standard error on a change; failures are silent and never lose existing content (a
// `.gitignore` that cannot be read as UTF-8 text is left alone).
void ensure_local_config_ignored(const std::filesystem::path& local_path);

}  // namespace trovela
