// Reading and writing a project's version through its definition or the built-in file.
#include "version/version_store.hpp"

#include <utility>

#include "version/version_files.hpp"

namespace trovela {

VersionStore::VersionStore(std::string type_name, std::optional<ProjectType> definition)
    : m_type_name(std::move(type_name)), m_definition(std::move(definition))
{
}

Version VersionStore::read() const
{
    if (m_definition) {
        return read_primary_version(*m_definition);
    }
    return read_builtin_version(m_type_name);
}

void VersionStore::write(const Version& new_version) const
{
    apply_planned_edits(plan_write(new_version));
}

PlannedEdits VersionStore::plan_write(const Version& new_version) const
{
    PlannedEdits edits;
    if (m_definition) {
        check_secondary_patterns(*m_definition);
        const VersionFile& primary = primary_version_file(*m_definition);
        edits.add(primary_version_edit(
            primary, read_version_with_pattern(*primary.path, primary.read_pattern), new_version));
        plan_secondary_files(*m_definition, new_version, edits);
        return edits;
    }
    const std::string file(builtin_version_file(m_type_name));
    if (builtin_version_kind(m_type_name) == "cargo") {
        edits.add(cargo_version_edit(file, find_cargo_version(file), new_version));
    } else {
        edits.add(pubspec_version_edit(file, read_pubspec_version(file), new_version));
    }
    return edits;
}

}  // namespace trovela
