// The bump step.
#include "version/bump.hpp"

#include "core/git/git.hpp"
#include "core/terminal/console.hpp"
#include "core/text/text.hpp"
#include "version/bump_commit.hpp"
#include "version/bump_plan.hpp"

namespace trovela {

namespace {

// The repository to commit the bump to, when a commit is asked for, git is enabled and the
// folder lies in a repository.
std::optional<GitRepository> commit_repository(const Config& config, bool commit)
{
    if (!commit || !config.git || !config.git->enabled) {
        return std::nullopt;
    }
    return find_git_repository(".");
}

}  // namespace

void run_bump(std::string_view bump_type_text, const Config& config, bool commit,
              const TypeFolders& folders)
{
    const BumpType bump_type = parse_bump_type(bump_type_text);
    console::out_line("{} Bumping version...", console::arrow());

    const BumpPlan plan = plan_bump(bump_type, config.project.type, folders);
    print_bump_warnings(plan);
    write_bump_plan(plan);

    console::out_line("  {} {} → {}", console::check_bold(),
                      console::dimmed(version_text(plan.old_version)),
                      console::bold_yellow(version_text(plan.new_version)));

    const std::optional<GitRepository> repository = commit_repository(config, commit);
    if (!repository) {
        return;
    }
    const std::string message =
        replace_all(config.git->bump_commit_message, "{version}", version_text(plan.new_version));
    std::vector<std::filesystem::path> files;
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

}  // namespace trovela
