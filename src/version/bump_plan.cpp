// Planning a bump: the new version and the rewrite of each version file.
#include "version/bump_plan.hpp"

#include "version/version_files.hpp"

namespace trovela {

namespace {

BumpPlan plan_by_definition(const ProjectType& type, BumpType bump_type)
{
    const VersionFile& primary = primary_version_file(type);
    const FoundVersion found = read_version_with_pattern(*primary.path, primary.read_pattern);
    const bool always_increments =
        type.version_format && type.version_format->build_always_increments;
    BumpPlan plan{
        found.version, apply_bump(found.version, bump_type, always_increments), *primary.path, {}};
    check_secondary_patterns(type);
    plan.edits.add(primary_version_edit(primary, found, plan.new_version));
    plan_secondary_files(type, plan.new_version, plan.edits);
    return plan;
}

BumpPlan plan_builtin(std::string_view type_name, BumpType bump_type)
{
    const std::string file(builtin_version_file(type_name));
    const bool cargo = builtin_version_kind(type_name) == "cargo";
    const FoundVersion found = cargo ? find_cargo_version(file) : read_pubspec_version(file);
    BumpPlan plan{found.version, apply_bump(found.version, bump_type, false), file, {}};
    plan.edits.add(cargo ? cargo_version_edit(file, found, plan.new_version)
                         : pubspec_version_edit(file, found, plan.new_version));
    if (builtin_updates_installer_scripts(type_name)) {
        plan_installer_scripts(plan.new_version, plan.edits);
    }
    return plan;
}

}  // namespace

BumpPlan plan_bump(std::string_view type_name, const std::optional<ProjectType>& definition,
                   BumpType bump_type)
{
    return definition ? plan_by_definition(*definition, bump_type)
                      : plan_builtin(type_name, bump_type);
}

}  // namespace trovela
