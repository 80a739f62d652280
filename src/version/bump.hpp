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
// writes every planned file and prints the change. Returns the plan.
BumpPlan bump_version_files(std::string_view bump_type_text, const Config& config,
                            const TypeFolders& folders);
// What `bump_version_files` would do, printed in its style, with nothing written: the version
// change and each file it would rewrite. Fails where it would fail before writing.
BumpPlan preview_version_files_bump(std::string_view bump_type_text, const Config& config,
                                    const TypeFolders& folders);

// `bump_version_files`, then, when `commit` is set, the configuration has an enabled `git`
// section and the current folder lies in a repository, a commit of every file it wrote.
void run_bump(std::string_view bump_type_text, const Config& config, bool commit,
              const TypeFolders& folders);
void run_bump(std::string_view bump_type_text, const Config& config, bool commit);

// What `run_bump` would do, printed in its style, with nothing written or committed:
// `preview_version_files_bump`, and the commit message when it would commit.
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
