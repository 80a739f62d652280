// Whole-file reading and atomic replacement on POSIX.
#include "core/files/file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/files/fd.hpp"
#include "core/terminal/interrupt.hpp"
#include "core/text/text.hpp"
#include "core/text/utf8.hpp"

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

// Why a file of `mode`, which is not a regular file, is not read or replaced.
std::string not_regular_text(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return system_error_text(EISDIR);
    }
    const char* kind = S_ISFIFO(mode)   ? "a named pipe (FIFO)"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "an unknown kind of file";
    return fmt::format("Not a regular file: {}", kind);
}

// The rename would replace a file that may not be written, so such a file is refused
// before anything is written: one without any write permission (for everyone, root too, as
// editors treat it), or one this user may not write.
void refuse_unwritable(const fs::path& target, mode_t mode)
{
    if ((mode & 0222) == 0) {
        throw Error(
            fmt::format("The file is read-only (mode {:04o}); it was left unchanged", mode));
    }
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
        throw_system_error(EACCES);
    }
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

Fd open_without_blocking(const fs::path& path)
{
    return Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
}

std::optional<std::string> check_regular_file(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return system_error_text(errno);
    }
    if (S_ISREG(info.st_mode)) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            return system_error_text(errno);
        }
        return std::nullopt;
    }
    return not_regular_text(info.st_mode);
}

std::string read_standard_input(std::size_t max_bytes)
{
    return read_descriptor(STDIN_FILENO, max_bytes, "Standard input", "input");
}

StagedFile::StagedFile(const fs::path& path, std::string_view content,
                       std::optional<unsigned> new_file_mode)
    : m_target(resolve_links(path))
{
    mode_t mode = 0;
    struct stat info {};
    if (::stat(m_target.c_str(), &info) == 0) {
        // The rename would put a file in place of a device or a pipe (for root even
        // /dev/null), which is never what a file setting meant.
        if (!S_ISREG(info.st_mode)) {
            throw Error(not_regular_text(info.st_mode));
        }
        mode = info.st_mode & 07777;
        refuse_unwritable(m_target, mode);
    } else if (errno == ENOENT) {
        mode = new_file_mode ? static_cast<mode_t>(*new_file_mode) : default_new_file_mode();
    } else {
        throw_system_error(errno);
    }

    const fs::path folder = m_target.has_parent_path() ? m_target.parent_path() : fs::path(".");
    std::string temp_path =
        (folder / ("." + m_target.filename().string() + ".tmp-XXXXXX")).string();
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
    guard.commit();
    m_temp_path = std::move(temp_path);
}

StagedFile::~StagedFile()
{
    if (!m_temp_path.empty()) {
        ::unlink(m_temp_path.c_str());
    }
}

void StagedFile::replace()
{
    if (::rename(m_temp_path.c_str(), m_target.c_str()) != 0) {
        throw_system_error(errno);
    }
    m_temp_path.clear();
}

void write_file_atomic(const fs::path& path, std::string_view content,
                       std::optional<unsigned> new_file_mode)
{
    // A signal while the temporary file exists is honoured before the rename, once the
    // staged file has removed it; the original stays whole.
    interrupt::Deferral defer_signals;
    StagedFile staged(path, content, new_file_mode);
    interrupt::throw_if_pending();
    staged.replace();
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

std::ptrdiff_t read_some(int fd, void* buffer, std::size_t size)
{
    while (true) {
        const ssize_t count = ::read(fd, buffer, size);
        if (count >= 0 || errno != EINTR) {
            return count;
        }
    }
}

std::ptrdiff_t read_some_at(int fd, void* buffer, std::size_t size, std::uint64_t offset)
{
    while (true) {
        const ssize_t count = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (count >= 0 || errno != EINTR) {
            return count;
        }
    }
}

std::optional<std::uint64_t> regular_file_size(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace trovela
