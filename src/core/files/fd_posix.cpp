// Closing and writing file descriptors on POSIX.
#include "core/files/fd.hpp"

#include <unistd.h>

#include <cerrno>

namespace trovela {

int close_descriptor(int fd)
{
    return ::close(fd);
}

bool write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

}  // namespace trovela
