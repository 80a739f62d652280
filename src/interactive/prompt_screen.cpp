// Drawing a prompt in place.
#include "interactive/prompt_screen.hpp"

#include <fmt/format.h>

#include "interactive/terminal_text.hpp"

namespace trovela {

namespace {

// The screen rows a line of `width` cells takes on a terminal `columns` wide.
size_t rows_of(size_t width, size_t columns)
{
    return width == 0 ? 1 : (width + columns - 1) / columns;
}

std::string cursor_up(size_t rows)
{
    return rows == 0 ? std::string() : fmt::format("\x1b[{}A", rows);
}

}  // namespace

std::string PromptScreen::rewind() const
{
    return "\r" + cursor_up(m_cursor_row) + "\x1b[J";
}

void PromptScreen::draw(const Frame& frame, const TerminalSize& size)
{
    const auto columns = static_cast<size_t>(size.columns);
    // Hiding the cursor first keeps it from flickering over the redrawn lines.
    std::string out = m_terminal.cursor_visibility(frame.show_cursor) + rewind();
    size_t row = 0;  // first row of the line being written
    size_t cursor_row = 0;
    size_t cursor_column = 0;
    for (size_t i = 0; i < frame.lines.size(); ++i) {
        if (i > 0) {
            out += "\r\n";
        }
        out += frame.lines[i];
        const size_t width = display_width(frame.lines[i]);
        if (i == frame.cursor_line) {
            // A cursor just past a full row sits at the start of the next one.
            cursor_row = row + frame.cursor_column / columns;
            cursor_column = frame.cursor_column % columns;
        }
        row += rows_of(width, columns);
    }
    size_t last_row = row - 1;
    if (cursor_row > last_row) {
        out += "\r\n";  // open the row the cursor needs below a full last line
        last_row = cursor_row;
    }
    out += cursor_up(last_row - cursor_row);
    out += '\r';
    if (cursor_column > 0) {
        out += fmt::format("\x1b[{}C", cursor_column);
    }
    m_cursor_row = cursor_row;
    m_terminal.write(out);
}

void PromptScreen::finish(const std::string& line)
{
    m_terminal.write(rewind() + line + "\r\n" + m_terminal.cursor_visibility(true));
    m_cursor_row = 0;
}

}  // namespace trovela
