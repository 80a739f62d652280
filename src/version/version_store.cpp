// Reading and writing a project's version through its definition or the built-in file.
#include "version/version_store.hpp"

#include <utility>

#include "version/version_files.hpp"

namespace trovela {

VersionStore::VersionStore(std::string type_name, std::optional<ProjectType> definition)
    : m_type_name(std::move(type_name)), m_definition(std::move(definition))
{
}

// With a definition the version comes from its primary file; only without one does the type name
// pick the built-in file.
Version VersionStore::read() const
{
    if (m_definition) {
        return read_primary_version(*m_definition);
    }
    return read_builtin_version(m_type_name);
}

void VersionStore::write(const Version& new_version) const
{
    // All checks and reads happen in plan_write, so anything it throws comes before any file is
    // written.
    write_planned_edits(plan_write(new_version));
}

std::vector<PlannedEdit> VersionStore::plan_write(const Version& new_version) const
{
    if (m_definition) {
        // Runs before any file is read, so a bad secondary pattern fails the write first.
        check_secondary_patterns(*m_definition);
        const VersionFile& primary = primary_version_file(*m_definition);
        return plan_definition_files(*m_definition,
                                     read_version_with_pattern(*primary.path, primary.read_pattern),
                                     new_version);
    }
    const std::string file(builtin_version_file(m_type_name));
    // Only the kind "cargo" takes the cargo writer; every other built-in kind falls through to the
    // pubspec writer.
    if (builtin_version_kind(m_type_name) == "cargo") {
        return {cargo_version_edit(file, find_cargo_version(file), new_version)};
    }
    return {pubspec_version_edit(file, read_pubspec_version(file), new_version)};
}

}  // namespace trovela
