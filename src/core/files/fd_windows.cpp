// Closing and writing descriptors of the C runtime on Windows.
#include "core/files/fd.hpp"

#include <io.h>

#include <algorithm>
#include <climits>

namespace trovela {

int close_descriptor(int fd)
{
    return ::_close(fd);
}

bool write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        const auto chunk = static_cast<unsigned>(std::min<std::size_t>(data.size(), INT_MAX / 2));
        const int written = ::_write(fd, data.data(), chunk);
        if (written <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace trovela
