// The terminal while a prompt is shown.
#include "interactive/raw_terminal.hpp"

namespace trovela {

namespace {

// The standard escape sequence that shows the text cursor; the next line hides it.
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kHideCursor = "\x1b[?25l";

}  // namespace

RawTerminal::RawTerminal() : m_mode(kShowCursor) {}

RawTerminal::~RawTerminal()
{
    restore();
}

void RawTerminal::restore()
{
    // restore runs at most once, from an explicit call or the destructor, so neither the cursor
    // sequence nor m_mode.restore is repeated.
    if (m_restored) {
        return;
    }
    m_restored = true;
    // Only a cursor that this object hid is shown again.
    if (m_cursor_hidden) {
        write(kShowCursor);
    }
    m_mode.restore();
}

Key RawTerminal::read_key()
{
    return trovela::read_key([this](int timeout_ms) { return m_mode.read_byte(timeout_ms); });
}

void RawTerminal::write(std::string_view text)
{
    write_standard_error(text);
}

std::string RawTerminal::cursor_visibility(bool visible)
{
    // Asking for the state already in place gives an empty string (hide while hidden), so callers
    // can append the result unconditionally.
    if (visible == !m_cursor_hidden) {
        return {};
    }
    m_cursor_hidden = !visible;
    return std::string(visible ? kShowCursor : kHideCursor);
}

TerminalSize RawTerminal::size() const
{
    TerminalSize size;
    // Each dimension falls back on its own: a window reporting 0 columns and 40 rows gives 80 by
    // 40.
    if (const std::optional<WindowSize> window = window_size(kStandardError)) {
        if (window->columns > 0) {
            size.columns = window->columns;
        }
        if (window->rows > 0) {
            size.rows = window->rows;
        }
    }
    return size;
}

}  // namespace trovela
