// build: runs a flavor's build commands and shows how they went.
// Workflow commands of GitHub Actions for a failed build.
#include "build/ci_log.hpp"

#include <fmt/format.h>

#include <random>

#include "core/process/platform.hpp"

namespace trovela {

namespace {

// The token that switches workflow commands back on; the build's output cannot guess it.
std::string stop_token()
{
    std::random_device source;
    std::uniform_int_distribution<unsigned> digit(0, 15);
    std::string token = "trovela-";
    for (int i = 0; i < 32; ++i) {
        token += "0123456789abcdef"[digit(source)];
    }
    return token;
}

}  // namespace

bool in_github_actions()
{
    return env_value("GITHUB_ACTIONS") == "true";
}

std::string workflow_command_data(std::string_view text)
{
    std::string data;
    for (const char c : text) {
        switch (c) {
            case '%':
                data += "%25";
                break;
            case '\r':
                data += "%0D";
                break;
            case '\n':
                data += "%0A";
                break;
            default:
                data += c;
        }
    }
    return data;
}

void print_failed_build_for_github(bool has_output,
                                   const std::function<void(std::FILE*)>& write_output,
                                   std::string_view failure)
{
    std::fflush(stdout);
    if (has_output) {
        const std::string token = stop_token();
        std::fputs(fmt::format("::group::Build output\n::stop-commands::{}\n", token).c_str(),
                   stderr);
        write_output(stderr);
        std::fputs(fmt::format("\n::{}::\n::endgroup::\n", token).c_str(), stderr);
    }
    std::fputs(fmt::format("::error::{}\n", workflow_command_data(failure)).c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace trovela
