// main: the process entry, the command table and its handlers, the release pipeline, the menu.
// The process entry's work: run one command and turn its outcome into a status.
#include "main/app.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/terminal/interrupt.hpp"
#include "core/text/terminal_safe.hpp"
#include "main/release_recorder.hpp"

namespace trovela {

namespace {

// Error chains carry text from servers and file names; it is shown with its control
// characters replaced (line breaks and tabs stay, for the messages that span lines).
void print_error_report(const Error& error)
{
    std::fputs(terminal_safe_text(format_error_report(error)).c_str(), stderr);
}

void change_directory(const std::string& directory)
{
    std::error_code error;
    std::filesystem::current_path(path_from_utf8(directory), error);
    if (error) {
        throw Error(fmt::format("Failed to change directory to {}", directory),
                    system_error_text(error.value()));
    }
}

}  // namespace

void run_cli(const Cli& cli)
{
    if (const auto directory = cli.program.optional_text("directory")) {
        change_directory(*directory);
    }
    cli.command->run(Invocation{cli.program, cli.options});
}

int run_main(const std::vector<std::string>& args)
{
    const ParseOutcome outcome = parse_cli(args);
    if (const int* status = std::get_if<int>(&outcome)) {
        return *status;
    }
    try {
        run_cli(std::get<Cli>(outcome));
        std::fflush(stdout);
        // A signal recorded while work could not stop still ends the program as one.
        return interrupt::pending() ? interrupt::exit_status() : 0;
    } catch (const interrupt::Interrupted&) {
        // Ctrl-C or an ending signal, at a prompt or during work that stopped for it: the
        // terminal is already restored and nothing is reported.
        std::fflush(stdout);
        return interrupt::exit_status();
    } catch (const Error& error) {
        std::fflush(stdout);
        if (interrupt::pending()) {
            return interrupt::exit_status();  // the failure came from the interruption
        }
        print_error_report(error);
        // What a release did before it failed, and how to finish it, closes the report.
        if (const auto* unfinished = dynamic_cast<const UnfinishedRelease*>(&error)) {
            std::fputs(terminal_safe_text(unfinished->note() + "\n").c_str(), stderr);
        }
    } catch (const std::exception& error) {
        // A library's own exception that no layer turned into a chain.
        std::fflush(stdout);
        print_error_report(Error(error.what()));
    }
    return 1;
}

}  // namespace trovela
