// What a bump would do, computed before anything is written: the old and new version and
// every file rewrite. The bump writes exactly this plan, and a dry run shows it.
#pragma once

#include <string>
#include <string_view>

#include "version/planned_edits.hpp"
#include "version/project_type.hpp"
#include "version/version.hpp"

namespace trovela {

struct BumpPlan {
    Version old_version;
    Version new_version;
    std::string version_file;  // the file a commit records
    PlannedEdits edits;        // the main version file first
};

// Reads the current version of the project of type `type_name` (through `definition` when
// one is loaded, else the built-in version file), raises it by `bump_type` and plans the
// rewrite of every file that carries it: the definition's primary and secondary files, or
// the built-in file and, for the types with an installer, the Inno Setup scripts. Throws the
// readers' errors; writes nothing.
BumpPlan plan_bump(std::string_view type_name, const std::optional<ProjectType>& definition,
                   BumpType bump_type);

}  // namespace trovela
