// build: runs a flavor's build commands and shows how they went.
// The build runner: step lines, a spinner over each command, the output of a failed build.
#include "build/runner.hpp"

#include <fmt/color.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>

#include "build/ci_log.hpp"
#include "build/heartbeat.hpp"
#include "config/command_guard.hpp"
#include "core/error.hpp"
#include "core/process/process.hpp"
#include "core/terminal/console.hpp"
#include "core/terminal/interrupt.hpp"
#include "core/terminal/spinner.hpp"
#include "core/text/chunked_text.hpp"

namespace trovela {

namespace {

using console::Stream;

// The last line of `lines` (whole lines, each ending with "\n").
std::string_view last_line(std::string_view lines)
{
    lines.remove_suffix(1);
    const size_t previous_break = lines.rfind('\n');
    return previous_break == std::string_view::npos ? lines : lines.substr(previous_break + 1);
}

void print_environment(const TextMap& environment)
{
    for (const auto& [name, value] : environment) {
        console::out_line("    {} {}={}", console::dimmed("env"),
                          console::styled(Stream::out, fmt::fg(fmt::terminal_color::cyan), name),
                          value);
    }
}

// Runs one command, appending its output lines (and the line feed that closes its part)
// to `output`. Returns how it ended.
ExitStatus run_command(const std::string& line, size_t number, size_t count,
                       const TextMap& environment, const TextMap& shown_environment,
                       ChunkedText& output)
{
    console::out_line("  {} [{}/{}] {}", console::command_mark(), number, count,
                      console::dimmed(line));
    const ShellCommand shell = shell_command_for(line);
    print_environment(shown_environment);
    std::fflush(stdout);

    ChildProcess child = with_context(fmt::format("Failed to spawn command: {}", line),
                                      [&] { return ChildProcess::start(shell, environment); });
    Spinner spinner;
    Heartbeat heartbeat;  // for logs without a spinner
    OutputLines lines;
    while (child.next_output(lines)) {
        output.append(lines.text);
        spinner.set_message(last_line(lines.text));
        heartbeat.saw_output(lines.text);
    }
    spinner.finish_and_clear();
    const ExitStatus status =
        with_context("Failed to wait for command", [&] { return child.wait(); });
    output.append('\n');
    return status;
}

// The failure names the command and how it ended, below the fixed message.
[[noreturn]] void fail_with_output(const ChunkedText& output, const std::string& line,
                                   size_t number, size_t count, const ExitStatus& status)
{
    if (in_github_actions()) {
        print_failed_build_for_github(
            !output.empty(), [&](std::FILE* target) { output.write_to(target); },
            fmt::format("Build failed: command {} of {} ({}) ended with {}", number, count, line,
                        exit_status_text(status)));
    } else if (!output.empty()) {
        std::fflush(stdout);
        std::fputs("\n", stderr);
        std::fputs(
            console::styled(Stream::err, fmt::emphasis::bold | fmt::fg(fmt::terminal_color::red),
                            "Build output:")
                .c_str(),
            stderr);
        std::fputs("\n", stderr);
        output.write_to(stderr);
        std::fputs("\n", stderr);
        std::fflush(stderr);
    }
    throw Error(exit_status_text(status))
        .wrapped(fmt::format("Command {} of {} failed: {}", number, count, line))
        .wrapped("Build failed. See output above for details.");
}

}  // namespace

void print_build_heading(std::string_view label)
{
    console::out_line("");
    console::out_line("{} Building flavor: {}", console::arrow(), console::bold_yellow(label));
}

void run_build(const Config& config, const std::string& flavor_name)
{
    const FlavorConfig& flavor = configured_flavor(config, flavor_name);
    check_dangerous_commands(flavor.build_commands);
    print_build_heading(flavor_label(flavor_name, flavor));
    const auto started = std::chrono::steady_clock::now();

    // Ctrl-C and the other ending signals are passed on to the running command; they are
    // honoured once that has ended.
    interrupt::Deferral defer_interrupt;
    ChunkedText output;
    const size_t count = flavor.build_commands.size();
    const TextMap shown_environment = shown_env(flavor);
    for (size_t index = 0; index < count; ++index) {
        interrupt::throw_if_pending();  // no command starts after a signal
        const std::string& line = flavor.build_commands[index];
        const ExitStatus status =
            run_command(line, index + 1, count, flavor.env, shown_environment, output);
        interrupt::throw_if_pending();
        if (!status.success()) {
            fail_with_output(output, line, index + 1, count, status);
        }
    }
    defer_interrupt.end();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    console::out_line("  {} Build completed in {:.1f}s", console::check_bold(), elapsed.count());
}

}  // namespace trovela
