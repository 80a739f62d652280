// Recording a version bump as a git commit on the current branch.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/git/git.hpp"

namespace trovela {

// The author and committer name, and the local address, used when git has no user set.
inline constexpr const char* kFallbackSignatureName = "trovela";
inline constexpr const char* kFallbackSignatureEmail = "trovela@localhost";

// Stages `files` (paths from the current folder, each staged by its place in the work tree
// of `repository`), and commits them on top of HEAD with `message`: the commit's tree is
// HEAD's tree with those files alone changed, so other changes the user had staged are not
// part of it and stay staged in the index. The signature is git's configured user, else the
// fallback above. Each step fails with its own message ("Failed to get index", "Failed to
// add file to index", "Failed to write index", "Failed to get HEAD", "Failed to get parent
// commit", "Failed to write tree", "Failed to find tree", "Failed to create signature",
// "Failed to create commit") over libgit2's error.
void commit_version_bump(const GitRepository& repository,
                         const std::vector<std::filesystem::path>& files,
                         const std::string& message);

}  // namespace trovela
