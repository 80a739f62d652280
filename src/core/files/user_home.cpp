// "~" in paths, the same on every system.
#include "core/files/user_home.hpp"

#include "core/files/file.hpp"

namespace trovela {

std::filesystem::path expand_home(std::string_view path)
{
    if (path == "~") {
        return home_directory();
    }
    if (path.starts_with("~/")) {
        return home_directory() / path_from_utf8(path.substr(2));
    }
    return path_from_utf8(path);
}

}  // namespace trovela
