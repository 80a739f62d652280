// The bump step: read the current version, raise it, write it back, optionally commit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/config.hpp"
#include "core/git/git.hpp"
#include "version/bump_plan.hpp"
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

// What `run_bump` would do, printed in its style, with nothing written or committed: each file
// it would rewrite, the version change, and the commit message when it would commit. Fails
// where `run_bump` would fail before writing. Returns the plan.
BumpPlan preview_bump(std::string_view bump_type_text, const Config& config, bool commit,
                      const TypeFolders& folders);
BumpPlan preview_bump(std::string_view bump_type_text, const Config& config, bool commit);

// The repository to commit a bump to: when `commit` is asked for, the configuration has an
// enabled `git` section and the current folder lies in a repository.
std::optional<GitRepository> commit_repository(const Config& config, bool commit);
// The configured commit message with "{version}" filled in; needs a `git` section.
std::string bump_commit_message(const Config& config, const Version& new_version);
// "OLD → NEW", the old version dimmed and the new one in bold yellow.
std::string version_change_text(const BumpPlan& plan);

}  // namespace trovela
