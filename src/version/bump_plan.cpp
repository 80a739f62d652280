// Planning a bump: the new version and every file rewrite, before anything is written.
#include "version/bump_plan.hpp"

#include <fmt/format.h>

#include "core/terminal/console.hpp"
#include "version/cargo_workspace.hpp"
#include "version/version_files.hpp"

namespace trovela {

namespace {

// Plans a bump from a loaded project type definition. The version is read once from the primary
// file with its read pattern. That single found version, and its raised value, then drive every
// file the definition plans. Nothing on this path adds warnings, so the plan's warning list stays
// empty.
BumpPlan plan_by_definition(const ProjectType& type, BumpType bump_type)
{
    const VersionFile& primary = primary_version_file(type);
    const FoundVersion found = read_version_with_pattern(*primary.path, primary.read_pattern);
    // The build part is forced upward only when the definition has a version format that says so.
    // A type without a version format passes false.
    const bool always_increments =
        type.version_format && type.version_format->build_always_increments;
    const Version next = apply_bump(found.version, bump_type, always_increments);
    check_secondary_patterns(type);
    return {found.version, next, plan_definition_files(type, found, next), {}};
}

BumpPlan plan_cargo(std::string_view type_name, BumpType bump_type)
{
    const std::string file(builtin_version_file(type_name));
    const FoundVersion found = find_cargo_version(file);
    BumpPlan plan{found.version, apply_bump(found.version, bump_type, false), {}, {}};
    CargoWorkspaceEdits workspace =
        plan_cargo_workspace(found.text, found.offset, plan.old_version, plan.new_version);
    std::vector<TextReplacement> root = std::move(workspace.root);
    // Every offset in `root` points into found.text, and so does the version's own span. That is
    // why they are all applied together in one pass over the same text, giving a single write of
    // Cargo.toml.
    root.push_back({found.offset, found.length, semver_text(plan.new_version)});
    plan.edits.push_back({file, apply_replacements(found.text, std::move(root)),
                          fmt::format("Failed to write updated Cargo.toml to {}", file)});
    for (PlannedEdit& edit : workspace.others) {
        plan.edits.push_back(std::move(edit));
    }
    plan.warnings = std::move(workspace.warnings);
    if (builtin_updates_installer_scripts(type_name)) {
        for (PlannedEdit& edit : plan_installer_scripts(plan.old_version, plan.new_version)) {
            plan.edits.push_back(std::move(edit));
        }
    }
    return plan;
}

// Plans a built-in pubspec bump: a single edit of the version file and no warnings.
BumpPlan plan_pubspec(std::string_view type_name, BumpType bump_type)
{
    const std::string file(builtin_version_file(type_name));
    const FoundVersion found = read_pubspec_version(file);
    BumpPlan plan{found.version, apply_bump(found.version, bump_type, false), {}, {}};
    plan.edits.push_back(pubspec_version_edit(file, found, plan.new_version));
    return plan;
}

}  // namespace

// A definition that loads under `type_name` wins over any built-in handling of that name. Among
// the built-ins, every kind other than "cargo" takes the pubspec path.
BumpPlan plan_bump(BumpType bump_type, std::string_view type_name, const TypeFolders& folders)
{
    if (const auto definition = try_load_project_type(type_name, folders)) {
        return plan_by_definition(*definition, bump_type);
    }
    if (builtin_version_kind(type_name) == "cargo") {
        return plan_cargo(type_name, bump_type);
    }
    return plan_pubspec(type_name, bump_type);
}

void print_bump_warnings(const BumpPlan& plan)
{
    for (const std::string& warning : plan.warnings) {
        console::out_line("  {} {}", console::warning_sign(), warning);
    }
}

void write_bump_plan(const BumpPlan& plan)
{
    write_planned_edits(plan.edits);
}

}  // namespace trovela
