// discord: the commits since the last announcement and the message posted to the webhooks.
// Commit summaries since the last notification, and the build cache file that records it.
#include "discord/commit_history.hpp"

#include <fmt/format.h>

#include <optional>

#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/git/git.hpp"
#include "core/text/text.hpp"
#include "core/text/utf8.hpp"

namespace fs = std::filesystem;

namespace trovela {

namespace {

GitRepository open_repository()
{
    // libgit2's failure becomes the cause under "Failed to find git repository", so its text stays
    // in the chain.
    return with_context("Failed to find git repository",
                        [] { return discover_git_repository("."); });
}

// HEAD is resolved to a commit id. A reference that yields no direct target is reported as "HEAD
// has no target" instead of being dereferenced.
git_oid head_target(git_repository* repository)
{
    git_reference* head_handle = nullptr;
    git_check(git_repository_head(&head_handle, repository), "Failed to get HEAD");
    const GitReference head(head_handle);
    const git_oid* target = git_reference_target(head.get());
    if (target == nullptr) {
        throw Error("HEAD has no target");
    }
    return *target;
}

fs::path cache_path_of(git_repository* repository, const std::string& build_cache)
{
    // git_repository_workdir gives null for a bare repository; build_cache_path handles that case.
    return build_cache_path(git_repository_workdir(repository), build_cache);
}

// The commit the cache file names, or nothing when it names none.
std::optional<git_oid> recorded_commit(const fs::path& path)
{
    std::string content;
    // Any read failure, a missing file included, counts as no record. A first notification
    // therefore walks from HEAD down to the cap.
    try {
        content = read_text_file(path, kSmallFileLimit);
    } catch (const Error&) {
        return std::nullopt;
    }
    // Trimming lets a trailing newline or stray spaces around the id still be read.
    const std::string_view text = trim(content);
    git_oid id{};
    // Text that libgit2 cannot read as a hex id gives no record, so the walk runs until the cap.
    if (text.empty() || git_oid_fromstrn(&id, text.data(), text.size()) < 0) {
        return std::nullopt;
    }
    return id;
}

}  // namespace

fs::path build_cache_path(const char* work_tree, const std::string& build_cache)
{
    // A non-UTF-8 work tree cannot go through path_from_utf8, so the setting is then taken
    // relative to the current folder.
    if (work_tree == nullptr || !is_valid_utf8(work_tree)) {
        return path_from_utf8(build_cache);
    }
    // With std::filesystem's operator/, an absolute right-hand side replaces the left, so an
    // absolute setting stays whole.
    return (path_from_utf8(work_tree) / path_from_utf8(build_cache))
        .make_preferred();  // libgit2 writes "/"
}

std::vector<std::string> recent_commit_summaries(const std::string& build_cache)
{
    const GitRepository repository = open_repository();
    const git_oid head = head_target(repository.get());
    const std::optional<git_oid> stop =
        recorded_commit(cache_path_of(repository.get(), build_cache));

    git_revwalk* walk_handle = nullptr;
    git_check(git_revwalk_new(&walk_handle, repository.get()), "Failed to create revwalk");
    const GitRevwalk walk(walk_handle);
    // Only HEAD is pushed, so the walk covers exactly the history reachable from HEAD.
    git_check(git_revwalk_push(walk.get(), &head), "Failed to push HEAD to revwalk");

    std::vector<std::string> summaries;
    // Only listed commits count toward the cap; skipped commits do not. The walk therefore
    // continues until 50 summaries are gathered or the history ends.
    while (summaries.size() < kMaxCommitSummaries) {
        git_oid id{};
        const int next = git_revwalk_next(&id, walk.get());
        // GIT_ITEROVER is the normal end of history. Any other nonzero code is thrown by the
        // git_check below.
        if (next == GIT_ITEROVER) {
            break;
        }
        git_check(next, "Failed to get commit oid");
        // git_oid_equal returns nonzero on a match. The recorded commit and everything the walk
        // would give after it are left out.
        if (stop && git_oid_equal(&id, &*stop) != 0) {
            break;
        }
        git_commit* commit_handle = nullptr;
        git_check(git_commit_lookup(&commit_handle, repository.get(), &id),
                  "Failed to find commit");
        const GitCommit commit(commit_handle);
        const char* summary = git_commit_summary(commit.get());
        if (summary != nullptr && is_valid_utf8(summary)) {
            summaries.emplace_back(summary);
        }
    }
    return summaries;
}

void record_notified_head(const std::string& build_cache)
{
    const GitRepository repository = open_repository();
    const git_oid head = head_target(repository.get());
    const fs::path path = cache_path_of(repository.get(), build_cache);

    // One byte beyond the 40 hex digits holds the terminator git_oid_tostr writes. Only the 40
    // digits go to the file, with no newline.
    char hex[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(hex, sizeof hex, &head);
    with_context(fmt::format("Failed to write build cache to {}", path.string()),
                 [&] { write_file_atomic(path, std::string_view(hex, GIT_OID_HEXSZ)); });
}

}  // namespace trovela
