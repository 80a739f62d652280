// The bump's dry run: the same plan as the bump, shown instead of written.
#include "core/terminal/console.hpp"
#include "core/text/terminal_safe.hpp"
#include "version/bump.hpp"

namespace trovela {

// Parses the bump type before printing anything. It then builds the same plan the real bump would,
// prints its warnings and the version change, and lists every file in plan.edits, the main version
// file included. Nothing is written.
BumpPlan preview_version_files_bump(std::string_view bump_type_text, const Config& config,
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
    return plan;
}

}  // namespace trovela
