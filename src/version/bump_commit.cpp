// The bump commit through libgit2.
#include "version/bump_commit.hpp"

#include <system_error>
#include <vector>

#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/git/git.hpp"

namespace fs = std::filesystem;

namespace trovela {

namespace {

// `file` (from the current folder) as libgit2 names it: relative to the work tree, with "/".
std::string path_in_work_tree(git_repository* repository, const fs::path& file)
{
    // A bare repository has no work tree, so the given path is used as it stands, with forward
    // slashes.
    const char* work_tree = git_repository_workdir(repository);
    if (work_tree == nullptr) {
        return file.generic_string();
    }
    std::error_code error;
    // Both calls share one error code, which is checked once after both; a failure in either falls
    // back to the given path.
    const fs::path absolute = fs::weakly_canonical(fs::absolute(file, error), error);
    // Both sides are made canonical so that symlinked folders compare equal: with the work tree at
    // /repo and the current folder /repo/app, "Cargo.toml" becomes "app/Cargo.toml".
    const fs::path top = fs::weakly_canonical(path_from_utf8(work_tree), error);
    if (error) {
        return file.generic_string();
    }
    const fs::path relative = absolute.lexically_relative(top);
    // A file outside the work tree, whose relative path starts with "..", keeps its given path.
    if (relative.empty() || *relative.begin() == "..") {
        return file.generic_string();
    }
    return relative.generic_string();
}

GitSignature bump_signature(git_repository* repository)
{
    git_signature* signature = nullptr;
    // The identity configured for the repository is preferred; the fallback name and email are
    // used only when none is found.
    if (git_signature_default(&signature, repository) == 0) {
        return GitSignature(signature);
    }
    git_check(git_signature_now(&signature, kFallbackSignatureName, kFallbackSignatureEmail),
              "Failed to create signature");
    return GitSignature(signature);
}

}  // namespace

// Stages each file in the index and writes the index, then commits HEAD's tree with only those
// entries replaced, and moves HEAD's branch to the new commit.
void commit_version_bump(const GitRepository& repository, const std::vector<fs::path>& files,
                         const std::string& message)
{
    git_index* index_handle = nullptr;
    git_check(git_repository_index(&index_handle, repository.get()), "Failed to get index");
    const GitIndex index(index_handle);
    std::vector<std::string> staged;
    for (const fs::path& file : files) {
        // `staged` must stay unchanged until the tree is created, because each update's `path`
        // points into its strings.
        staged.push_back(path_in_work_tree(repository.get(), file));
        git_check(git_index_add_bypath(index.get(), staged.back().c_str()),
                  "Failed to add file to index");
    }
    // The index is written so the bumped files show as staged with the same contents the commit
    // records.
    git_check(git_index_write(index.get()), "Failed to write index");
    std::vector<git_tree_update> updates;
    for (const std::string& path : staged) {
        // The blob id and mode are read back from each file's stage-zero entry, the one
        // `git_index_add_bypath` just wrote.
        const git_index_entry* entry = git_index_get_bypath(index.get(), path.c_str(), 0);
        if (entry == nullptr) {
            throw Error("Failed to add file to index", git_last_error_text());
        }
        git_tree_update update{};
        update.action = GIT_TREE_UPDATE_UPSERT;
        update.id = entry->id;
        update.filemode = static_cast<git_filemode_t>(entry->mode);
        update.path = path.c_str();
        updates.push_back(update);
    }

    git_reference* head_handle = nullptr;
    // A repository with no commit yet fails here, because the commit needs a parent.
    git_check(git_repository_head(&head_handle, repository.get()), "Failed to get HEAD");
    const GitReference head(head_handle);
    git_object* parent_handle = nullptr;
    git_check(git_reference_peel(&parent_handle, head.get(), GIT_OBJECT_COMMIT),
              "Failed to get parent commit");
    const GitObject parent(parent_handle);
    // The cast holds because the object was peeled to a commit.
    const auto* parent_commit = reinterpret_cast<const git_commit*>(parent.get());

    // The commit's tree is HEAD's tree with the bumped files alone changed, not the whole
    // index: what the user staged besides stays staged for their own commit.
    git_tree* base_handle = nullptr;
    git_check(git_commit_tree(&base_handle, parent_commit), "Failed to find tree");
    const GitTree base(base_handle);
    git_oid tree_id{};
    git_check(git_tree_create_updated(&tree_id, repository.get(), base.get(), updates.size(),
                                      updates.data()),
              "Failed to write tree");
    git_tree* tree_handle = nullptr;
    git_check(git_tree_lookup(&tree_handle, repository.get(), &tree_id), "Failed to find tree");
    const GitTree tree(tree_handle);

    const GitSignature signature = bump_signature(repository.get());
    const git_commit* parents[] = {parent_commit};
    git_oid commit_id{};
    // Author and committer are the same signature, and passing "HEAD" as the reference makes
    // libgit2 advance the current branch to the new commit.
    git_check(git_commit_create(&commit_id, repository.get(), "HEAD", signature.get(),
                                signature.get(), nullptr, message.c_str(), tree.get(), 1, parents),
              "Failed to create commit");
}

}  // namespace trovela
