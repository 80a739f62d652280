// The entry of the installed `trovela` on POSIX systems: it runs the local commands itself and
// hands every other one over to `trovela-full`, the whole program, installed beside it.
//
// Loading the network and git libraries (libcurl, libssh2, libgit2, OpenSSL and about forty
// that they pull in) is most of the whole program's start-up, so the commands that need none
// of them (version, flavors, validate, bump without a commit, build, init, completions,
// schema, help) start several times faster here. Both programs share the parser, the table and
// every handler; this file only gives the handlers of network_commands.hpp their other body:
// hand the command over before doing anything, with the same arguments, from the folder this
// program was started in (it has applied -C already).
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "core/error.hpp"
#include "core/process/exec.hpp"
#include "core/process/platform.hpp"
#include "main/app.hpp"
#include "main/network_commands.hpp"

namespace trovela {

namespace {

constexpr const char* kFullProgramName = "trovela-full";

std::vector<std::string> g_command_line;  // argv, the program's name included
std::optional<std::filesystem::path> g_start_folder;

[[noreturn]] void hand_over()
{
    const std::filesystem::path program = executable_path().parent_path() / kFullProgramName;
    if (g_start_folder) {
        std::error_code error;
        std::filesystem::current_path(*g_start_folder, error);
        if (error) {
            throw Error(fmt::format("Failed to change directory to {}", g_start_folder->string()),
                        system_error_text(error.value()));
        }
    }
    std::fflush(stdout);
    std::fflush(stderr);
    try {
        replace_process(program, g_command_line);
    } catch (const Error& error) {
        throw error.wrapped(fmt::format(
            "Failed to hand this command over to {}, which runs it and belongs beside trovela",
            kFullProgramName));
    }
}

}  // namespace

void run_program_command(const Invocation&)
{
    hand_over();
}
void run_run_command(const Invocation&)
{
    hand_over();
}
void run_upload_handler(const Invocation&)
{
    hand_over();
}
void run_notify_handler(const Invocation&)
{
    hand_over();
}
void run_sync_handler(const Invocation&)
{
    hand_over();
}
void run_bump_with_commit_handler(const Invocation&)
{
    hand_over();
}
void run_validate_with_connect_handler(const Invocation&)
{
    hand_over();
}

}  // namespace trovela

int main(int argc, char** argv)
{
    trovela::g_command_line.assign(argv, argv + argc);
    std::error_code error;
    if (auto folder = std::filesystem::current_path(error); !error) {
        trovela::g_start_folder = std::move(folder);
    }
    return trovela::run_main(trovela::program_arguments(argc, argv));
}
