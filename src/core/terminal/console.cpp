// core/terminal: the terminal itself (is it one, its size, raw keyboard input), what is drawn
// on it (styles, live lines, spinners, progress bars) and the signals that must put it back.
//
// Console styles: colour only for terminals and never under NO_COLOR.
#include "core/terminal/console.hpp"

#include <cstdlib>

#include "core/terminal/live_line.hpp"
#include "core/terminal/terminal.hpp"

namespace trovela::console {

namespace {

bool decide_colour(int fd)
{
    const char* no_colour = std::getenv("NO_COLOR");
    if (no_colour != nullptr && *no_colour != '\0') {
        return false;
    }
    return is_terminal(fd);
}

}  // namespace

bool colour_enabled(Stream stream)
{
    static const bool out = decide_colour(kStandardOutput);
    static const bool err = decide_colour(kStandardError);
    return stream == Stream::out ? out : err;
}

std::string styled(Stream stream, fmt::text_style style, std::string_view text)
{
    if (!colour_enabled(stream)) {
        return std::string(text);
    }
    return fmt::format(style, "{}", text);
}

std::string arrow(Stream stream)
{
    return styled(stream, fmt::emphasis::bold | fmt::fg(fmt::terminal_color::cyan), "→");
}

std::string check(Stream stream)
{
    return styled(stream, fmt::fg(fmt::terminal_color::green), "✓");
}

std::string check_bold(Stream stream)
{
    return styled(stream, fmt::emphasis::bold | fmt::fg(fmt::terminal_color::green), "✓");
}

std::string warning_sign(Stream stream)
{
    return styled(stream, fmt::fg(fmt::terminal_color::yellow), "⚠");
}

std::string cross(Stream stream)
{
    return styled(stream, fmt::emphasis::bold | fmt::fg(fmt::terminal_color::red), "✗");
}

std::string info(Stream stream)
{
    return styled(stream, fmt::fg(fmt::terminal_color::blue), "ℹ");
}

std::string bullet(Stream stream)
{
    return styled(stream, fmt::fg(fmt::terminal_color::blue), "•");
}

std::string command_mark(Stream stream)
{
    return styled(stream, fmt::fg(fmt::terminal_color::blue), "▸");
}

std::string value(std::string_view text, Stream stream)
{
    return styled(stream, fmt::fg(fmt::terminal_color::yellow), text);
}

std::string dimmed(std::string_view text, Stream stream)
{
    return styled(stream, fmt::emphasis::faint, text);
}

std::string bold(std::string_view text, Stream stream)
{
    return styled(stream, fmt::emphasis::bold, text);
}

std::string bold_green(std::string_view text, Stream stream)
{
    return styled(stream, fmt::emphasis::bold | fmt::fg(fmt::terminal_color::green), text);
}

std::string bold_yellow(std::string_view text, Stream stream)
{
    return styled(stream, fmt::emphasis::bold | fmt::fg(fmt::terminal_color::yellow), text);
}

std::string plain_arrow(Stream stream)
{
    return styled(stream, fmt::fg(fmt::terminal_color::cyan), "→");
}

std::string banner(std::string_view text, Stream stream)
{
    const std::string padded = fmt::format("  {}  ", text);
    return styled(stream,
                  fmt::emphasis::bold | fmt::fg(fmt::terminal_color::bright_white) |
                      fmt::bg(fmt::terminal_color::blue),
                  padded);
}

void write_err_line(std::string line)
{
    line += '\n';
    std::fflush(stderr);
    write_above_live_line(kStandardError, line);
}

}  // namespace trovela::console
