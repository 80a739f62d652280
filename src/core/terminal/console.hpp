// Console styles and the symbols that open, confirm, warn about and list things.
//
// Colour is used only when the stream is a terminal and NO_COLOR is not set to a
// non-empty value; the decision is taken once per stream.
#pragma once

#include <fmt/color.h>
#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace trovela::console {

enum class Stream { out, err };

bool colour_enabled(Stream stream);

// `text` in `style`, or plain when the stream has no colour.
std::string styled(Stream stream, fmt::text_style style, std::string_view text);

// The symbols, styled for `stream`.
std::string arrow(Stream stream = Stream::out);         // "→" bold cyan: a step begins
std::string plain_arrow(Stream stream = Stream::out);   // "→" cyan: a fact beside a step
std::string check(Stream stream = Stream::out);         // "✓" green: success
std::string check_bold(Stream stream = Stream::out);    // "✓" bold green: final success
std::string warning_sign(Stream stream = Stream::out);  // "⚠" yellow
std::string cross(Stream stream = Stream::out);         // "✗" bold red: a failed item
std::string info(Stream stream = Stream::out);          // "ℹ" blue
std::string bullet(Stream stream = Stream::out);        // "•" blue
std::string command_mark(Stream stream = Stream::out);  // "▸" blue: a build command

std::string value(std::string_view text, Stream stream = Stream::out);  // yellow
std::string dimmed(std::string_view text, Stream stream = Stream::out);
std::string bold(std::string_view text, Stream stream = Stream::out);
std::string bold_green(std::string_view text, Stream stream = Stream::out);
std::string bold_yellow(std::string_view text, Stream stream = Stream::out);
// Bold white on blue with two spaces of margin on each side.
std::string banner(std::string_view text, Stream stream = Stream::out);

// Prints one formatted line to standard output or standard error.
template <typename... Args>
void out_line(fmt::format_string<Args...> format, Args&&... args)
{
    fmt::print(stdout, "{}\n", fmt::format(format, std::forward<Args>(args)...));
}

// Writes `line` and a line feed to standard error, above a spinner or progress bar that is
// drawn there.
void write_err_line(std::string line);

template <typename... Args>
void err_line(fmt::format_string<Args...> format, Args&&... args)
{
    std::fflush(stdout);
    write_err_line(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace trovela::console
