// core/git: the libgit2 library set up once, owners for its handles and its errors as text.
//
// libgit2 setup and the helpers every git operation shares.
#include "core/git/git.hpp"

#include "core/error.hpp"

namespace trovela {

namespace {

// Pairs git_libgit2_init with git_libgit2_shutdown. Copying is deleted so that each init has
// exactly one shutdown.
class Libgit2 {
public:
    Libgit2() { git_libgit2_init(); }
    Libgit2(const Libgit2&) = delete;
    Libgit2& operator=(const Libgit2&) = delete;
    ~Libgit2() { git_libgit2_shutdown(); }
};

struct GitBufFree {
    void operator()(git_buf* buffer) const { git_buf_dispose(buffer); }
};

}  // namespace

void ensure_libgit2()
{
    // A function-local static is constructed once on the first call, even with threads racing to
    // it, and destroyed at process exit, which runs the shutdown.
    static const Libgit2 library;
}

std::string git_last_error_text()
{
    const git_error* error = git_error_last();
    // No recorded error, or an error without a message, gives a fixed text instead of a null
    // pointer.
    if (error == nullptr || error->message == nullptr) {
        return "unknown libgit2 error";
    }
    return error->message;
}

void git_check(int result, std::string_view message)
{
    if (result < 0) {
        throw Error(std::string(message), git_last_error_text());
    }
}

GitRepository discover_git_repository(const std::string& start)
{
    ensure_libgit2();
    git_buf found = GIT_BUF_INIT;
    // Owns the contents of the stack buffer so they are disposed on every path, including both
    // throws.
    const std::unique_ptr<git_buf, GitBufFree> found_owner(&found);
    // The 1 lets the upward search cross file-system boundaries, and the null pointer means there
    // are no ceiling folders.
    if (git_repository_discover(&found, start.c_str(), 1, nullptr) < 0) {
        throw Error(git_last_error_text());
    }
    git_repository* repository = nullptr;
    if (git_repository_open(&repository, found.ptr) < 0) {
        throw Error(git_last_error_text());
    }
    return GitRepository(repository);
}

std::optional<GitRepository> find_git_repository(const std::string& start)
{
    try {
        // Only Error becomes nullopt. Any other exception propagates.
        return discover_git_repository(start);
    } catch (const Error&) {
        return std::nullopt;
    }
}

}  // namespace trovela
