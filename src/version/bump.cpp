// The bump step.
#include "version/bump.hpp"

#include <fmt/format.h>

#include "core/git/git.hpp"
#include "core/terminal/console.hpp"
#include "core/text/text.hpp"
#include "version/bump_commit.hpp"
#include "version/bump_plan.hpp"

namespace trovela {

std::optional<GitRepository> commit_repository(const Config& config, bool commit)
{
    if (!commit || !config.git || !config.git->enabled) {
        return std::nullopt;
    }
    return find_git_repository(".");
}

std::string bump_commit_message(const Config& config, const Version& new_version)
{
    return replace_all(config.git->bump_commit_message, "{version}", version_text(new_version));
}

std::string version_change_text(const BumpPlan& plan)
{
    return fmt::format("{} → {}", console::dimmed(version_text(plan.old_version)),
                       console::bold_yellow(version_text(plan.new_version)));
}

void run_bump(std::string_view bump_type_text, const Config& config, bool commit,
              const TypeFolders& folders)
{
    const BumpType bump_type = parse_bump_type(bump_type_text);
    console::out_line("{} Bumping version...", console::arrow());

    const BumpPlan plan = plan_bump(bump_type, config.project.type, folders);
    print_bump_warnings(plan);
    write_bump_plan(plan);

    console::out_line("  {} {}", console::check_bold(), version_change_text(plan));

    const std::optional<GitRepository> repository = commit_repository(config, commit);
    if (!repository) {
        return;
    }
    const std::string message = bump_commit_message(config, plan.new_version);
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
