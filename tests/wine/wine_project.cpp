/*
 * Runs either trovela.exe under wine or the native binary in a temporary project folder. Each
 * run's environment is first stripped of the machine's own settings. Program paths and the prefix
 * come from environment variables, with compile-time fallbacks. wine_user_profile maps the current
 * user into that same prefix. File helpers read and write the project folder byte for byte.
 */
#include "wine/wine_project.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace trovela::testing {

namespace {

// An empty variable counts as unset, so the fallback is used.
std::string env_or(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

std::string windows_exe()
{
    return env_or("TROVELA_WINDOWS_EXE", TROVELA_WINDOWS_EXE_PATH);
}

std::string wine_prefix()
{
    return env_or("WINEPREFIX", TROVELA_WINE_PREFIX);
}

// Nothing of the machine's own settings takes part, and Wine says nothing of itself.
WineProject::EnvChanges isolated(WineProject::EnvChanges changes)
{
    // The fixed changes are inserted ahead of the caller's, which follow them in the list.
    changes.insert(changes.begin(), {{"WINEPREFIX", wine_prefix()},
                                     {"WINEDEBUG", "-all"},
                                     {"TROVELA_CONFIG", std::nullopt},
                                     {"NO_COLOR", "1"},
                                     {"DISPLAY", std::nullopt},
                                     {"WAYLAND_DISPLAY", std::nullopt},
                                     {"SSH_AUTH_SOCK", std::nullopt}});
    return changes;
}

}  // namespace

std::string wine_unavailable_reason()
{
    const std::string exe = windows_exe();
    // Empty only when both TROVELA_WINDOWS_EXE and the compile-time path are empty.
    if (exe.empty()) {
        return "TROVELA_WINDOWS_EXE is not set: no Windows build to test";
    }
    if (!fs::exists(exe)) {
        return exe + " does not exist: build it with scripts/build-windows.sh";
    }
    // An empty string means the tests can run; the skip macro checks exactly this.
    return {};
}

fs::path wine_user_profile()
{
    const passwd* entry = ::getpwuid(::getuid());
    // Falls back to USER when no passwd entry exists. If both are missing, the path ends at the
    // users folder.
    const std::string user = entry != nullptr ? entry->pw_name : env_or("USER", "");
    return fs::path(wine_prefix()) / "drive_c" / "users" / user;
}

WineProject::WineProject()
{
    // Created up front so run and run_native can use it as the working directory.
    fs::create_directories(path());
}

RunResult WineProject::run(const std::vector<std::string>& args, const EnvChanges& env) const
{
    // wine receives the exe path first, then trovela's own arguments.
    std::vector<std::string> wine_args{windows_exe()};
    wine_args.insert(wine_args.end(), args.begin(), args.end());
    RunOptions options;
    options.directory = path();
    options.env = isolated(env);
    return run_program(TROVELA_WINE, wine_args, options);
}

RunResult WineProject::run_native(const std::vector<std::string>& args, const EnvChanges& env) const
{
    RunOptions options;
    options.directory = path();
    options.env = isolated(env);
    return run_program(TROVELA_NATIVE_BIN, args, options);
}

void WineProject::write(const std::string& file, std::string_view text) const
{
    m_dir.write(fs::path("project") / file, text);
}

std::string WineProject::read(const std::string& file) const
{
    // Binary mode keeps CRLF endings intact for byte-exact comparisons. A missing file yields an
    // empty string.
    std::ifstream in(path() / file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace trovela::testing
