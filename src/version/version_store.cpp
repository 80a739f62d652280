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
    if (m_definition) {
        check_secondary_patterns(*m_definition);
        set_primary_version(*m_definition, new_version);
        update_secondary_files(*m_definition, new_version);
        return;
    }
    const std::string file(builtin_version_file(m_type_name));
    if (builtin_version_kind(m_type_name) == "cargo") {
        set_cargo_version(file, find_cargo_version(file), new_version);
    } else {
        set_pubspec_version(file, new_version);
    }
}

}  // namespace trovela
