/*
 * Emulates a terminal so tests can compare what a user would see. feed splits the bytes into
 * printable UTF-8, carriage return, line feed, backspace and CSI sequences. An incomplete sequence
 * at the end is kept in m_partial and finished by the next feed. put fills rows of m_columns
 * cells, a wide character taking two cells, with a pending wrap after the last column as real
 * terminals do. text joins the cells, trimming trailing spaces and trailing empty rows.
 */
#include "support/virtual_screen.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/text/utf8.hpp"
#include "interactive/terminal_text.hpp"

namespace trovela::testing {

namespace {

size_t count_of(std::string_view parameters)
{
    // An empty, zero or negative parameter counts as 1: "" and "0" give 1, "5" gives 5.
    const int value = parameters.empty() ? 1 : std::atoi(std::string(parameters).c_str());
    return static_cast<size_t>(std::max(value, 1));
}

}  // namespace

std::vector<std::string>& VirtualScreen::row()
{
    // Rows are created on demand up to the cursor row, and the current row is padded to m_columns
    // one-space cells.
    if (m_rows.size() <= m_row) {
        m_rows.resize(m_row + 1);
    }
    m_rows[m_row].resize(m_columns, " ");
    return m_rows[m_row];
}

void VirtualScreen::leave_pending_wrap()
{
    if (m_pending_wrap) {
        m_pending_wrap = false;
        // A cursor move after a filled last column starts from that column, not from the next row.
        m_column = m_columns - 1;
    }
}

void VirtualScreen::put(char32_t c)
{
    const int width = code_point_width(c);
    if (width == 0) {
        return;
    }
    // A wide character that does not fit wraps whole: with 80 columns and the cursor at column 79,
    // a width-2 character goes to the next row.
    if (m_pending_wrap || m_column + static_cast<size_t>(width) > m_columns) {
        m_pending_wrap = false;
        ++m_row;
        m_column = 0;
    }
    std::vector<std::string>& cells = row();
    cells[m_column] = utf8::encode(std::u32string(1, c));
    if (width == 2) {
        // The second cell of a wide character is empty, so text() adds nothing for it.
        cells[m_column + 1] = "";
    }
    m_column += static_cast<size_t>(width);
    // Filling the last column parks the cursor there with a wrap pending. The next printable
    // character goes to the next row, unless a carriage return clears the wrap first.
    if (m_column == m_columns) {
        m_pending_wrap = true;
        m_column = m_columns - 1;
    }
}

void VirtualScreen::control_sequence(std::string_view parameters, char final_byte)
{
    // Showing or hiding the cursor, and colours ("m"), neither move the cursor nor clear a pending
    // wrap.
    if (parameters == "?25" && (final_byte == 'h' || final_byte == 'l')) {
        m_cursor_visible = final_byte == 'h';
        return;
    }
    if (final_byte == 'm') {
        return;
    }
    leave_pending_wrap();
    switch (final_byte) {
        case 'A':
            // Moves are clamped: up stops at row 0, left at column 0, and right and G at the last
            // column. G is 1-based, so "G" and "1G" both give column 0.
            m_row -= std::min(m_row, count_of(parameters));
            break;
        case 'B':
            m_row += count_of(parameters);
            break;
        case 'C':
            m_column = std::min(m_column + count_of(parameters), m_columns - 1);
            break;
        case 'D':
            m_column -= std::min(m_column, count_of(parameters));
            break;
        case 'G':
            m_column = std::min(count_of(parameters) - 1, m_columns - 1);
            break;
        case 'K':
            std::fill(row().begin() + static_cast<long>(m_column), row().end(), " ");
            break;
        case 'J':
            // J erases like K, from the cursor to the end of the row, and also drops every row
            // below.
            std::fill(row().begin() + static_cast<long>(m_column), row().end(), " ");
            if (m_rows.size() > m_row + 1) {
                m_rows.resize(m_row + 1);
            }
            break;
        default:
            break;
    }
}

void VirtualScreen::feed(std::string_view bytes)
{
    std::string input = m_partial + std::string(bytes);
    m_partial.clear();
    size_t i = 0;
    while (i < input.size()) {
        const auto byte = static_cast<unsigned char>(input[i]);
        if (byte == 0x1B) {
            // A lone ESC at the end waits for more bytes; ESC followed by anything but "[" is
            // skipped together with that byte.
            if (i + 1 >= input.size()) {
                m_partial = input.substr(i);
                return;
            }
            if (input[i + 1] != '[') {
                i += 2;
                continue;
            }
            size_t end = i + 2;
            // A byte in 0x40 to 0x7E ends the sequence; everything before it after "[" is the
            // parameter text.
            while (end < input.size() && !(input[end] >= 0x40 && input[end] <= 0x7E)) {
                ++end;
            }
            if (end >= input.size()) {
                m_partial = input.substr(i);
                return;
            }
            control_sequence(std::string_view(input).substr(i + 2, end - i - 2), input[end]);
            i = end + 1;
            continue;
        }
        if (byte == '\r') {
            m_pending_wrap = false;
            m_column = 0;
        } else if (byte == '\n') {
            m_pending_wrap = false;
            ++m_row;
            // Calling row() creates the new row even if nothing is printed on it.
            row();
        } else if (byte == '\b') {
            leave_pending_wrap();
            m_column -= std::min<size_t>(m_column, 1);
        } else if (byte >= 0x20) {
            // A byte that cannot start a UTF-8 sequence is skipped; a sequence cut off at the end
            // waits in m_partial.
            const int length = utf8::sequence_length(byte);
            if (length == 0) {
                ++i;
                continue;
            }
            if (i + static_cast<size_t>(length) > input.size()) {
                m_partial = input.substr(i);
                return;
            }
            for (const char32_t c : utf8::decode(input.substr(i, static_cast<size_t>(length)))) {
                put(c);
            }
            i += static_cast<size_t>(length);
            continue;
        }
        ++i;
    }
}

std::string VirtualScreen::text() const
{
    std::vector<std::string> lines;
    for (const auto& cells : m_rows) {
        std::string line;
        for (const std::string& cell : cells) {
            line += cell;
        }
        // For a row of only spaces, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // whole row is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    // Empty rows at the bottom are dropped; every remaining line ends with "\n".
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

}  // namespace trovela::testing
