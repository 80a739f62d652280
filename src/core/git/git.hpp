// libgit2 handles: one-time library setup, owners for its objects, and error text.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <git2.h>

namespace trovela {

// Initialises libgit2 on first use; it is shut down when the process exits. Every function
// here calls it, and code that uses libgit2 directly must call it first.
void ensure_libgit2();

template <typename T, void (*Free)(T*)>
struct GitFree {
    void operator()(T* handle) const { Free(handle); }
};
template <typename T, void (*Free)(T*)>
using GitHandle = std::unique_ptr<T, GitFree<T, Free>>;

using GitRepository = GitHandle<git_repository, git_repository_free>;
using GitIndex = GitHandle<git_index, git_index_free>;
using GitTree = GitHandle<git_tree, git_tree_free>;
using GitReference = GitHandle<git_reference, git_reference_free>;
using GitObject = GitHandle<git_object, git_object_free>;
using GitCommit = GitHandle<git_commit, git_commit_free>;
using GitSignature = GitHandle<git_signature, git_signature_free>;
using GitRevwalk = GitHandle<git_revwalk, git_revwalk_free>;
using GitConfigHandle = GitHandle<git_config, git_config_free>;

// libgit2's description of its last error on this thread.
std::string git_last_error_text();

// Throws Error(`message`, libgit2's last error) when `result` is negative.
void git_check(int result, std::string_view message);

// Finds the repository that contains `start` (looking upwards, crossing file-system
// boundaries, with no ceiling folders) and opens it. Throws Error with libgit2's text.
GitRepository discover_git_repository(const std::string& start = ".");

// The repository that contains `start`, or nothing when there is none (or it cannot be
// opened).
std::optional<GitRepository> find_git_repository(const std::string& start = ".");

}  // namespace trovela
