// `trovela notify`: announces the current version in the configured Discord channels.
#include <fmt/format.h>

#include "core/error.hpp"
#include "core/files/file.hpp"
#include "discord/notify.hpp"
#include "main/commands.hpp"

namespace trovela {

namespace {

// Far more than the results of any release; a larger input is no results list, and reading
// it whole would only grow memory (an endless pipe, a device).
constexpr size_t kMaxResultsBytes = 16 * 1024 * 1024;

// The JSON text that --results stands for: "-" reads standard input and "@FILE" the file,
// so that the results need not pass through a shell's quoting; anything else is the text.
std::string results_text(const std::string& argument)
{
    if (argument == "-") {
        return with_context("Failed to read upload results from standard input",
                            [] { return read_standard_input(kMaxResultsBytes); });
    }
    if (argument.starts_with('@')) {
        const std::string path = argument.substr(1);
        return with_context(fmt::format("Failed to read upload results from {}", path),
                            [&] { return read_text_file(path, kMaxResultsBytes); });
    }
    return argument;
}

}  // namespace

void run_notify_command(const Config& config, const NotifyCommand& command)
{
    std::optional<std::string> results;
    if (command.results) {
        results = results_text(*command.results);
    }
    run_notify(config, command.flavor, results);
}

void preview_notify_command(const Config& config, const NotifyCommand& command)
{
    std::optional<std::string> results;
    if (command.results) {
        results = results_text(*command.results);
    }
    preview_notify(config, command.flavor, results);
}

}  // namespace trovela
