/*
 * Replaces this process with another program through execv, passing the arguments as a
 * null-terminated array of pointers; reaching the code after execv means it failed.
 */
#include "core/process/exec.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>

#include "core/error.hpp"

namespace trovela {

void replace_process(const std::filesystem::path& program,
                     const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    // errno is saved before the message is formatted, since formatting may change it.
    const int failure = errno;
    throw Error(fmt::format("Failed to start {}", program.string()), system_error_text(failure));
}

}  // namespace trovela
