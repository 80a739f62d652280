// Keeping a Cargo workspace building after its version changed: the requirements that name
// the old version of a crate of the workspace, and the workspace's own entries in Cargo.lock.
#pragma once

#include <string>
#include <vector>

#include "version/file_edit.hpp"
#include "version/version.hpp"

namespace trovela {

struct CargoWorkspaceEdits {
    std::vector<TextReplacement> root;  // in the root Cargo.toml, besides its version
    std::vector<PlannedEdit> others;    // member manifests, then Cargo.lock
    std::vector<std::string> warnings;  // each names its file
};

// The rewrites that follow when the version at `version_offset` of the root manifest
// "Cargo.toml" (whose text is `root_text`) goes from `old_version` to `new_version`:
//
// - The crates whose version changes: the root package when that version is its own
//   `[package] version`; when it is `[workspace.package] version`, every crate of the
//   workspace (the root package, the `[workspace] members` after their globs and `exclude`,
//   and, as cargo counts them, the path dependencies of those packages whose folder lies
//   inside the root and is not excluded) with `version.workspace = true`.
// - In the root and every member manifest, each path dependency on such a crate (also in
//   `[workspace.dependencies]` and `target` tables) whose requirement is the old version
//   alone or with "^", "=" or "~" gets the new version, its operator and spacing kept; other
//   requirements stay, with a warning when they do not allow the new version.
// - In "Cargo.lock", the source-less entries of those crates, and "name version" references
//   to them, take the new version.
//
// Nothing here fails: a member pattern that matches nothing, a missing or unreadable
// manifest, a file that is not valid TOML, or a lock file listing a crate of the workspace
// twice gives a warning and leaves that file alone.
CargoWorkspaceEdits plan_cargo_workspace(const std::string& root_text, size_t version_offset,
                                         const Version& old_version, const Version& new_version);

}  // namespace trovela
