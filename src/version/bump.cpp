// The bump step: the version files planned, written and the change printed.
#include "version/bump.hpp"

#include <fmt/format.h>

#include "core/terminal/console.hpp"
#include "version/bump_plan.hpp"

namespace trovela {

std::string version_change_text(const BumpPlan& plan)
{
    // Both texts use `version_text`, so any build part appears on each side of the arrow.
    return fmt::format("{} → {}", console::dimmed(version_text(plan.old_version)),
                       console::bold_yellow(version_text(plan.new_version)));
}

BumpPlan bump_version_files(std::string_view bump_type_text, const Config& config,
                            const TypeFolders& folders)
{
    // Parsing before the first line is printed means an unknown bump type fails with no "Bumping
    // version..." line.
    const BumpType bump_type = parse_bump_type(bump_type_text);
    console::out_line("{} Bumping version...", console::arrow());

    BumpPlan plan = plan_bump(bump_type, config.project.type, folders);
    // Warnings are printed before anything is written, so they appear even if a later write fails.
    print_bump_warnings(plan);
    write_bump_plan(plan);

    // The check line is printed only after every planned file has been written.
    console::out_line("  {} {}", console::check_bold(), version_change_text(plan));
    return plan;
}

}  // namespace trovela
