// The bump step: read the current version, raise it, write it back, optionally commit.
#pragma once

#include <string_view>

#include "config/config.hpp"
#include "version/project_type.hpp"

namespace trovela {

// Parses `bump_type_text` (before printing anything), plans the bump of the project of
// `config.project.type` (plan_bump: nothing is written when reading or matching fails),
// writes every planned file, prints the change, and, when `commit` is set and the
// configuration has an enabled `git` section and the current folder lies in a repository,
// commits every file it wrote.
void run_bump(std::string_view bump_type_text, const Config& config, bool commit,
              const TypeFolders& folders);
void run_bump(std::string_view bump_type_text, const Config& config, bool commit);

}  // namespace trovela
