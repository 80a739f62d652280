/*
 * Builds and inspects real git repositories for tests through libgit2. Every function opens the
 * repository again from its folder, so calls share no state but what is on disk. Raw libgit2
 * handles go straight into owning wrappers that free them when the function returns, including
 * when it throws. Any negative libgit2 result becomes a std::runtime_error named after the failing
 * step.
 */
#include "support/git_repo.hpp"

#include <stdexcept>

#include "core/git/git.hpp"

namespace fs = std::filesystem;

namespace trovela::testing {

namespace {

// libgit2 reports failure as a negative code; the message adds libgit2's last error text to the
// step named by `what`.
void ok(int result, const char* what)
{
    if (result < 0) {
        throw std::runtime_error(std::string(what) + ": " + git_last_error_text());
    }
}

// The library is set up before the first libgit2 call, so a test may call any helper first.
GitRepository open(const fs::path& folder)
{
    ensure_libgit2();
    git_repository* repository = nullptr;
    ok(git_repository_open(&repository, folder.string().c_str()), "open");
    return GitRepository(repository);
}

// Resolves "HEAD" and treats the object as a commit; the returned wrapper owns and frees it.
GitCommit head_commit(git_repository* repository)
{
    git_object* object = nullptr;
    ok(git_revparse_single(&object, repository, "HEAD"), "HEAD");
    return GitCommit(reinterpret_cast<git_commit*>(object));
}

}  // namespace

// The 0 flag makes a repository with a work tree; the owner frees it on every return, including
// the early one.
void init_repository(const fs::path& folder, const std::string& user_name,
                     const std::string& user_email)
{
    ensure_libgit2();
    git_repository* repository = nullptr;
    ok(git_repository_init(&repository, folder.string().c_str(), 0), "init");
    const GitRepository owner(repository);
    // With an empty user_name no identity is written, and commits made later by the code under
    // test depend on other configuration.
    if (user_name.empty()) {
        return;
    }
    git_config* config = nullptr;
    ok(git_repository_config(&config, repository), "config");
    const GitConfigHandle config_owner(config);
    ok(git_config_set_string(config, "user.name", user_name.c_str()), "user.name");
    ok(git_config_set_string(config, "user.email", user_email.c_str()), "user.email");
}

// Stages all paths, writes the index to disk, turns it into a tree and commits that tree with the
// fixed "Setup" signature, moving HEAD's branch to the new commit.
void commit_everything(const fs::path& folder, const std::string& message)
{
    const GitRepository repository = open(folder);
    git_index* index_handle = nullptr;
    ok(git_repository_index(&index_handle, repository.get()), "index");
    const GitIndex index(index_handle);
    ok(git_index_add_all(index.get(), nullptr, 0, nullptr, nullptr), "add");
    ok(git_index_write(index.get()), "write index");
    git_oid tree_id{};
    ok(git_index_write_tree(&tree_id, index.get()), "write tree");
    git_tree* tree_handle = nullptr;
    ok(git_tree_lookup(&tree_handle, repository.get(), &tree_id), "tree");
    const GitTree tree(tree_handle);
    git_signature* signature_handle = nullptr;
    ok(git_signature_now(&signature_handle, "Setup", "setup@example.com"), "signature");
    const GitSignature signature(signature_handle);

    std::vector<const git_commit*> parents;
    GitCommit parent;
    // A parent is added only when HEAD already points at a commit, so the first commit of a
    // repository is a root commit.
    if (git_repository_head_unborn(repository.get()) == 0) {
        parent = head_commit(repository.get());
        parents.push_back(parent.get());
    }
    git_oid commit_id{};
    ok(git_commit_create(&commit_id, repository.get(), "HEAD", signature.get(), signature.get(),
                         nullptr, message.c_str(), tree.get(), parents.size(), parents.data()),
       "commit");
}

// The message is copied into the returned string before the temporary commit wrapper is freed at
// the end of the statement.
std::string head_message(const fs::path& folder)
{
    const GitRepository repository = open(folder);
    return git_commit_message(head_commit(repository.get()).get());
}

std::string head_author(const fs::path& folder)
{
    const GitRepository repository = open(folder);
    const GitCommit commit = head_commit(repository.get());
    const git_signature* author = git_commit_author(commit.get());
    // The author belongs to the commit, so its name and email are copied while `commit` is still
    // alive.
    return std::string(author->name) + " <" + author->email + ">";
}

size_t commit_count(const fs::path& folder)
{
    const GitRepository repository = open(folder);
    // An unborn HEAD has no commit to walk from, so it counts as zero commits.
    if (git_repository_head_unborn(repository.get()) == 1) {
        return 0;
    }
    git_revwalk* walk_handle = nullptr;
    ok(git_revwalk_new(&walk_handle, repository.get()), "revwalk");
    const GitRevwalk walk(walk_handle);
    ok(git_revwalk_push_head(walk.get()), "push");
    size_t count = 0;
    git_oid id{};
    // Counts every commit reachable from HEAD, including those reached through merge parents.
    while (git_revwalk_next(&id, walk.get()) == 0) {
        ++count;
    }
    return count;
}

std::string head_file(const fs::path& folder, const std::string& path)
{
    const GitRepository repository = open(folder);
    git_object* object = nullptr;
    // "HEAD:path" names the file's blob in HEAD's tree; a missing path fails here and throws with
    // the path as the step.
    ok(git_revparse_single(&object, repository.get(), ("HEAD:" + path).c_str()), path.c_str());
    const GitObject blob(object);
    const auto* data = static_cast<const char*>(
        git_blob_rawcontent(reinterpret_cast<const git_blob*>(blob.get())));
    // The size comes from the blob because its content is raw bytes, not a null-terminated string.
    return std::string(data, git_blob_rawsize(reinterpret_cast<const git_blob*>(blob.get())));
}

std::vector<std::string> head_changed_paths(const fs::path& folder)
{
    const GitRepository repository = open(folder);
    const GitCommit commit = head_commit(repository.get());
    git_tree* new_tree_handle = nullptr;
    ok(git_commit_tree(&new_tree_handle, commit.get()), "tree");
    const GitTree new_tree(new_tree_handle);
    // Stays null for a root commit, so the diff runs against an empty tree and lists every file.
    GitTree old_tree;
    if (git_commit_parentcount(commit.get()) > 0) {
        git_commit* parent_handle = nullptr;
        ok(git_commit_parent(&parent_handle, commit.get(), 0), "parent");
        const GitCommit parent(parent_handle);
        git_tree* old_tree_handle = nullptr;
        ok(git_commit_tree(&old_tree_handle, parent.get()), "parent tree");
        old_tree.reset(old_tree_handle);
    }
    git_diff* diff_handle = nullptr;
    ok(git_diff_tree_to_tree(&diff_handle, repository.get(), old_tree.get(), new_tree.get(),
                             nullptr),
       "diff");
    const GitHandle<git_diff, git_diff_free> diff(diff_handle);
    std::vector<std::string> paths;
    for (size_t i = 0; i < git_diff_num_deltas(diff.get()); ++i) {
        // The new-side path is kept for each change.
        paths.emplace_back(git_diff_get_delta(diff.get(), i)->new_file.path);
    }
    return paths;
}

void stage_file(const fs::path& folder, const std::string& path)
{
    const GitRepository repository = open(folder);
    git_index* index_handle = nullptr;
    ok(git_repository_index(&index_handle, repository.get()), "index");
    const GitIndex index(index_handle);
    // Reads the file from the work tree into the index; the index is then written so later opens
    // see the change.
    ok(git_index_add_bypath(index.get(), path.c_str()), path.c_str());
    ok(git_index_write(index.get()), "write index");
}

std::optional<std::string> staged_file(const fs::path& folder, const std::string& path)
{
    const GitRepository repository = open(folder);
    git_index* index_handle = nullptr;
    ok(git_repository_index(&index_handle, repository.get()), "index");
    const GitIndex index(index_handle);
    // Stage 0 is the normal, non-conflict entry; no entry gives nullopt.
    const git_index_entry* entry = git_index_get_bypath(index.get(), path.c_str(), 0);
    if (entry == nullptr) {
        return std::nullopt;
    }
    git_blob* blob_handle = nullptr;
    ok(git_blob_lookup(&blob_handle, repository.get(), &entry->id), path.c_str());
    const GitHandle<git_blob, git_blob_free> blob(blob_handle);
    const auto* data = static_cast<const char*>(git_blob_rawcontent(blob.get()));
    return std::string(data, git_blob_rawsize(blob.get()));
}

std::string head_id(const fs::path& folder)
{
    const GitRepository repository = open(folder);
    return git_oid_tostr_s(git_commit_id(head_commit(repository.get()).get()));
}

// The new commit reuses HEAD's tree and takes its parents in the given order, the first being the
// first parent. An empty list makes a root commit; the null reference name leaves every branch
// where it is.
std::string make_commit(const fs::path& folder, const std::string& message,
                        const std::vector<std::string>& parent_ids)
{
    const GitRepository repository = open(folder);
    git_tree* tree_handle = nullptr;
    ok(git_commit_tree(&tree_handle, head_commit(repository.get()).get()), "tree");
    const GitTree tree(tree_handle);
    std::vector<GitCommit> parents;
    std::vector<const git_commit*> parent_pointers;
    for (const std::string& parent_id : parent_ids) {
        git_oid id{};
        ok(git_oid_fromstr(&id, parent_id.c_str()), "parent id");
        git_commit* parent = nullptr;
        ok(git_commit_lookup(&parent, repository.get(), &id), "parent");
        // The wrappers in `parents` keep each looked-up commit alive while its raw pointer is in
        // parent_pointers, until the commit is created.
        GitCommit owner(parent);
        parents.push_back(std::move(owner));
        parent_pointers.push_back(parent);
    }
    git_signature* signature_handle = nullptr;
    ok(git_signature_now(&signature_handle, "Setup", "setup@example.com"), "signature");
    const GitSignature signature(signature_handle);
    git_oid commit_id{};
    ok(git_commit_create(&commit_id, repository.get(), nullptr, signature.get(), signature.get(),
                         nullptr, message.c_str(), tree.get(), parent_pointers.size(),
                         parent_pointers.data()),
       "commit");
    return git_oid_tostr_s(&commit_id);
}

// Moves the branch HEAD points at to `id`, with "test: move" as the reflog message; the index and
// the work tree are left as they are. An unborn HEAD has no reference to move, so the call throws.
void move_head(const fs::path& folder, const std::string& id)
{
    const GitRepository repository = open(folder);
    git_oid target{};
    ok(git_oid_fromstr(&target, id.c_str()), "id");
    git_reference* head_handle = nullptr;
    ok(git_repository_head(&head_handle, repository.get()), "HEAD");
    const GitReference head(head_handle);
    git_reference* moved = nullptr;
    ok(git_reference_set_target(&moved, head.get(), &target, "test: move"), "move");
    const GitReference moved_owner(moved);
}

}  // namespace trovela::testing
