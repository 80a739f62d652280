// Whole-file reading and atomic replacement on POSIX.
#include "core/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/error.hpp"
#include "core/fd.hpp"
#include "core/interrupt.hpp"
#include "core/utf8.hpp"

namespace fs = std::filesystem;

namespace trovela {

namespace {

// Follows symbolic links until a non-link is reached, so that an atomic rename replaces
// the link's target rather than the link itself.
fs::path resolve_links(const fs::path& path)
{
    fs::path current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t length = ::readlink(current.c_str(), buffer.data(), buffer.size() - 1);
        if (length < 0) {
            throw_system_error(errno);
        }
        const fs::path target(std::string(buffer.data(), static_cast<size_t>(length)));
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    throw_system_error(ELOOP);
}

mode_t default_new_file_mode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Removes the temporary file unless it was renamed into place.
class TempFileGuard {
public:
    explicit TempFileGuard(std::string path) : m_path(std::move(path)) {}
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;
    ~TempFileGuard()
    {
        if (!m_committed) {
            ::unlink(m_path.c_str());
        }
    }
    void commit() { m_committed = true; }

private:
    std::string m_path;
    bool m_committed = false;
};

}  // namespace

std::string read_file(const fs::path& path)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        throw_system_error(errno);
    }
    std::string content;
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw_system_error(errno);
        }
        if (got == 0) {
            return content;
        }
        content.append(buffer, static_cast<size_t>(got));
    }
}

std::string read_text_file(const fs::path& path)
{
    std::string content = read_file(path);
    if (!is_valid_utf8(content)) {
        throw Error("stream did not contain valid UTF-8");
    }
    return content;
}

void write_file_atomic(const fs::path& path, std::string_view content,
                       std::optional<mode_t> new_file_mode)
{
    const fs::path target = resolve_links(path);
    mode_t mode = 0;
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        mode = info.st_mode & 07777;
    } else if (errno == ENOENT) {
        mode = new_file_mode.value_or(default_new_file_mode());
    } else {
        throw_system_error(errno);
    }

    // A signal while the temporary file exists is honoured before the rename, once the
    // guard below has removed that file; the original stays whole.
    interrupt::Deferral defer_signals;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temp_path = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    Fd fd(::mkostemp(temp_path.data(), O_CLOEXEC));
    if (!fd) {
        throw_system_error(errno);
    }
    TempFileGuard guard(temp_path);
    errno = 0;
    if (!write_all(fd.get(), content)) {
        throw_system_error(errno != 0 ? errno : EIO);
    }
    if (::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0) {
        throw_system_error(errno);
    }
    if (fd.close() != 0) {
        throw_system_error(errno);
    }
    interrupt::throw_if_pending();
    if (::rename(temp_path.c_str(), target.c_str()) != 0) {
        throw_system_error(errno);
    }
    guard.commit();
    defer_signals.end();
}

bool path_entry_exists(const fs::path& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool path_exists(const fs::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace trovela
