// The bump step with its commit, done or previewed. Kept apart from the version files' own
// bump, which needs no git library.
#include "core/git/git.hpp"
#include "core/terminal/console.hpp"
#include "core/text/terminal_safe.hpp"
#include "core/text/text.hpp"
#include "version/bump.hpp"
#include "version/bump_commit.hpp"

namespace trovela {

// Gives a repository only when a commit was asked for and the config has a git section that is
// enabled. In every other case no repository is looked up at all.
std::optional<GitRepository> commit_repository(const Config& config, bool commit)
{
    if (!commit || !config.git || !config.git->enabled) {
        return std::nullopt;
    }
    return find_git_repository(".");
}

std::string bump_commit_message(const Config& config, const Version& new_version)
{
    // Replaces each "{version}" in the configured message with the new version's text. The callers
    // reach this only after commit_repository returned a repository, which needs config.git to be
    // set.
    return replace_all(config.git->bump_commit_message, "{version}", version_text(new_version));
}

void run_bump(std::string_view bump_type_text, const Config& config, bool commit,
              const TypeFolders& folders)
{
    // bump_version_files runs before any git step. The repository lookup and the commit therefore
    // come only after the plan for the version files has been made.
    const BumpPlan plan = bump_version_files(bump_type_text, config, folders);
    const std::optional<GitRepository> repository = commit_repository(config, commit);
    if (!repository) {
        return;
    }
    const std::string message = bump_commit_message(config, plan.new_version);
    std::vector<std::filesystem::path> files;
    // The commit takes the path of each planned edit, the main version file included. It records
    // exactly the files the plan rewrote and no others.
    for (const PlannedEdit& edit : plan.edits) {
        files.emplace_back(edit.path);
    }
    commit_version_bump(*repository, files, message);
    console::out_line("  {} Committed: {}", console::check_bold(), console::dimmed(message));
}

void run_bump(std::string_view bump_type_text, const Config& config, bool commit)
{
    run_bump(bump_type_text, config, commit, default_type_folders());
}

BumpPlan preview_bump(std::string_view bump_type_text, const Config& config, bool commit,
                      const TypeFolders& folders)
{
    BumpPlan plan = preview_version_files_bump(bump_type_text, config, folders);
    // Finding the repository only reads it. The commit records every file rewritten.
    if (commit_repository(config, commit)) {
        console::out_line(
            "  {} Would commit: {}", console::bullet(),
            console::dimmed(terminal_safe_line(bump_commit_message(config, plan.new_version))));
    }
    return plan;
}

BumpPlan preview_bump(std::string_view bump_type_text, const Config& config, bool commit)
{
    return preview_bump(bump_type_text, config, commit, default_type_folders());
}

}  // namespace trovela
