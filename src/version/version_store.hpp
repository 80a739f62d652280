// Where a project keeps its version: the files of its type definition, or the built-in file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "version/file_edit.hpp"
#include "version/project_type.hpp"
#include "version/version.hpp"

namespace trovela {

class VersionStore {
public:
    // `definition`: the loaded definition of `type_name`, or nothing for the built-in handling.
    VersionStore(std::string type_name, std::optional<ProjectType> definition);

    // The primary file's version, else the built-in file's.
    [[nodiscard]] Version read() const;

    // Sets the primary file and rewrites the secondary files; without a definition, writes the
    // built-in file with the writer of its kind. Installer scripts are the bump's own business
    // and are left alone.
    void write(const Version& new_version) const;
    // The rewrites `write` makes, without writing; throws what `write` would before writing.
    [[nodiscard]] std::vector<PlannedEdit> plan_write(const Version& new_version) const;

private:
    std::string m_type_name;
    std::optional<ProjectType> m_definition;
};

}  // namespace trovela
