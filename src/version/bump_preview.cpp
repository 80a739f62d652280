// The bump's dry run: the same plan as the bump, shown instead of written.
#include <fmt/format.h>

#include "core/terminal/console.hpp"
#include "core/text/terminal_safe.hpp"
#include "version/bump.hpp"
#include "version/version_files.hpp"

namespace trovela {

BumpPlan preview_bump(std::string_view bump_type_text, const Config& config, bool commit,
                      const TypeFolders& folders)
{
    const BumpType bump_type = parse_bump_type(bump_type_text);
    console::out_line("{} Bumping version...", console::arrow());

    const std::string& type_name = config.project.type;
    BumpPlan plan = plan_bump(type_name, try_load_project_type(type_name, folders), bump_type);
    console::out_line("  {} Would bump: {}", console::bullet(), version_change_text(plan));
    for (const FileEdit& edit : plan.edits.edits()) {
        console::out_line("  {} Would rewrite: {}", console::bullet(),
                          terminal_safe_line(edit.path));
    }
    // Finding the repository only reads it.
    if (commit_repository(config, commit)) {
        console::out_line(
            "  {} Would commit {}: {}", console::bullet(), terminal_safe_line(plan.version_file),
            console::dimmed(terminal_safe_line(bump_commit_message(config, plan.new_version))));
    }
    return plan;
}

BumpPlan preview_bump(std::string_view bump_type_text, const Config& config, bool commit)
{
    return preview_bump(bump_type_text, config, commit, default_type_folders());
}

}  // namespace trovela
