// The commits made since the last release notification, and the record of where it stopped.
//
// The record is the build cache file: the full id of the HEAD commit at the last successful
// notification, 40 lowercase hex digits and nothing else, kept in the repository's work tree.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace trovela {

// At most this many summaries are listed.
inline constexpr std::size_t kMaxCommitSummaries = 50;

// The summaries of the commits reachable from HEAD, newest first (libgit2's default walk
// order, all parents of merges followed), stopping before the commit the build cache file
// `build_cache` names and after `kMaxCommitSummaries` entries. A cache file that is missing,
// unreadable or holds no commit id counts as no record. Commits without a summary, or with
// one that is not UTF-8, are skipped. The repository is found from the current folder.
// Throws Error ("Failed to find git repository", "Failed to get HEAD", ...) over libgit2's
// text; a failure in the middle of the walk returns no partial list.
std::vector<std::string> recent_commit_summaries(const std::string& build_cache);

// Writes HEAD's full id into the build cache file `build_cache` (replaced atomically; its
// folder is not created). Throws Error "Failed to write build cache to PATH" over the
// system's text, or the repository errors of `recent_commit_summaries`.
void record_notified_head(const std::string& build_cache);

// Where the build cache file `build_cache` lives for the repository whose work tree is
// `work_tree`: joined to it (an absolute setting stays whole), or the setting alone when
// there is no work tree (a bare repository) or its path is not UTF-8.
std::filesystem::path build_cache_path(const char* work_tree, const std::string& build_cache);

}  // namespace trovela
