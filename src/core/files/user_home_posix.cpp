// The home folder on POSIX: $HOME first, then the password database; the state folder.
#include "core/files/user_home.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "core/error.hpp"

namespace trovela {

std::filesystem::path home_directory()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid());
        entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir != '\0') {
        return entry->pw_dir;
    }
    throw Error("Cannot determine the home folder");
}

std::filesystem::path user_state_directory()
{
    // The base directory rules ignore a relative setting.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
        return state;
    }
    return home_directory() / ".local" / "state";
}

}  // namespace trovela
