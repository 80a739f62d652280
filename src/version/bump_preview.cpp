// The bump's dry run: the same plan as the bump, shown instead of written.
#include "core/terminal/console.hpp"
#include "core/text/terminal_safe.hpp"
#include "version/bump.hpp"

namespace trovela {

BumpPlan preview_bump(std::string_view bump_type_text, const Config& config, bool commit,
                      const TypeFolders& folders)
{
    const BumpType bump_type = parse_bump_type(bump_type_text);
    console::out_line("{} Bumping version...", console::arrow());

    BumpPlan plan = plan_bump(bump_type, config.project.type, folders);
    print_bump_warnings(plan);
    console::out_line("  {} Would bump: {}", console::bullet(), version_change_text(plan));
    for (const PlannedEdit& edit : plan.edits) {
        console::out_line("  {} Would rewrite: {}", console::bullet(),
                          terminal_safe_line(edit.path));
    }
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
