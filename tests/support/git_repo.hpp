// Real git repositories for tests, made and inspected through libgit2.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace trovela::testing {

// Creates a repository in `folder` (which must exist). With `user_name` non-empty, the
// repository's own configuration names that user (so a global configuration does not
// matter).
void init_repository(const std::filesystem::path& folder,
                     const std::string& user_name = "Test User",
                     const std::string& user_email = "test@example.com");

// Stages every file of the work tree and commits it on top of HEAD (if any).
void commit_everything(const std::filesystem::path& folder, const std::string& message);

// Facts about HEAD.
std::string head_message(const std::filesystem::path& folder);
std::string head_author(const std::filesystem::path& folder);  // "name <email>"
size_t commit_count(const std::filesystem::path& folder);
// The content of `path` (work-tree relative, "/" separated) in HEAD's tree.
std::string head_file(const std::filesystem::path& folder, const std::string& path);
// The paths that HEAD changed against its first parent, sorted.
std::vector<std::string> head_changed_paths(const std::filesystem::path& folder);

// Stages the work tree's `path` (work-tree relative), like `git add PATH`.
void stage_file(const std::filesystem::path& folder, const std::string& path);
// The content of `path` in the index, or nothing when the index has no such entry.
std::optional<std::string> staged_file(const std::filesystem::path& folder,
                                       const std::string& path);

// The full id of HEAD's commit, 40 lowercase hex digits.
std::string head_id(const std::filesystem::path& folder);
// Makes a commit with HEAD's tree, `message` and the given parents (ids), without moving any
// reference; returns its id. Branches and merges are built from these.
std::string make_commit(const std::filesystem::path& folder, const std::string& message,
                        const std::vector<std::string>& parent_ids);
// Points the current branch at commit `id`, like a hard reset without touching the files.
void move_head(const std::filesystem::path& folder, const std::string& id);

}  // namespace trovela::testing
