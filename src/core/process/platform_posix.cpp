// Process facts on Linux and macOS.
#include "core/process/platform.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "core/error.hpp"

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace trovela {

const Platform kHostPlatform = Platform::posix;

std::vector<std::string> program_arguments(int argc, char** argv)
{
    // Skips argv[0] when it exists, so argc 3 gives two arguments and argc 0 gives an empty range.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::optional<std::string> env_value(const char* name)
{
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset here, whereas environment_variable returns
    // it as an empty string.
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::string> environment_variable(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::filesystem::path executable_path()
{
#ifdef __APPLE__
    uint32_t size = 0;
    // The first call passes no buffer and only stores the required size, which sizes the second
    // call.
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1);
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) {
        throw Error("cannot locate the running executable");
    }
    std::error_code ignored;
    const std::filesystem::path found(buffer.data());
    const auto resolved = std::filesystem::canonical(found, ignored);
    // When canonicalisation fails, the path dyld reported is returned as it is.
    return ignored ? found : resolved;
#else
    std::vector<char> buffer(PATH_MAX + 1);
    // readlink writes no terminating byte, so the string below is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length < 0) {
        throw Error(system_error_text(errno));
    }
    return std::filesystem::path(std::string(buffer.data(), static_cast<size_t>(length)));
#endif
}

std::filesystem::path installed_data_folder(const std::filesystem::path& executable_folder)
{
    // For example, "/usr/local/bin" gives "/usr/local/share/trovela".
    return (executable_folder / ".." / "share" / "trovela").lexically_normal();
}

}  // namespace trovela
