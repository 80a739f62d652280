// What a bump will write, worked out in full before any file changes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "version/file_edit.hpp"
#include "version/project_type.hpp"
#include "version/version.hpp"

namespace trovela {

struct BumpPlan {
    Version old_version;
    Version new_version;
    // Every file the bump rewrites, each once: the main version file first, then the
    // files that follow it (secondary files, Cargo member manifests, Cargo.lock, installer
    // scripts), in the order their "Updated" lines are printed.
    std::vector<PlannedEdit> edits;
    // Files left alone that the user should look at; each text names its file.
    std::vector<std::string> warnings;
};

// Reads the current version of a project of type `type_name` (through its definition when one
// loads, else the built-in handling), raises it by `bump_type`, and plans every rewrite. Reads
// only; throws what a reader or a pattern throws.
BumpPlan plan_bump(BumpType bump_type, std::string_view type_name, const TypeFolders& folders);

// Prints each warning ("  ⚠ TEXT").
void print_bump_warnings(const BumpPlan& plan);

// Writes the planned files all or none (write_planned_edits), printing "  ✓ Updated: PATH"
// for each but the main version file.
void write_bump_plan(const BumpPlan& plan);

}  // namespace trovela
