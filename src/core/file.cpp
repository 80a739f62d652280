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

bool is_valid_utf8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        // Plain ASCII, the usual case, eight bytes at a time.
        while (i + sizeof(std::uint64_t) <= size) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + i, sizeof word);
            if ((word & 0x8080808080808080U) != 0) {
                break;
            }
            i += sizeof word;
        }
        if (i == size) {
            break;
        }
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) {
                low = 0xA0;  // no overlong forms
            } else if (lead == 0xED) {
                high = 0x9F;  // no surrogates
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) {
                low = 0x90;
            } else if (lead == 0xF4) {
                high = 0x8F;  // nothing above U+10FFFF
            }
        } else {
            return false;
        }
        if (i + length > size) {
            return false;
        }
        if (bytes[i + 1] < low || bytes[i + 1] > high) {
            return false;
        }
        for (size_t k = 2; k < length; ++k) {
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) {
                return false;
            }
        }
        i += length;
    }
    return true;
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
    if (::rename(temp_path.c_str(), target.c_str()) != 0) {
        throw_system_error(errno);
    }
    guard.commit();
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
