// A small terminal emulator for tests: what a user would see after the program's output,
// with redrawn lines overwritten and cleared lines gone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trovela::testing {

class VirtualScreen {
public:
    explicit VirtualScreen(int columns) : m_columns(static_cast<size_t>(columns)) {}

    // Interprets printable UTF-8, CR, LF, BS, and the CSI sequences for cursor movement
    // (A B C D G), erasing (J K), colours (m) and cursor visibility (?25h, ?25l).
    void feed(std::string_view bytes);

    // The rows with trailing blanks removed, without trailing empty rows, joined by "\n".
    [[nodiscard]] std::string text() const;
    [[nodiscard]] bool cursor_visible() const { return m_cursor_visible; }

private:
    void put(char32_t c);
    void control_sequence(std::string_view parameters, char final_byte);
    std::vector<std::string>& row();
    void leave_pending_wrap();

    size_t m_columns;
    std::vector<std::vector<std::string>> m_rows;  // one string per cell
    size_t m_row = 0;
    size_t m_column = 0;
    bool m_pending_wrap = false;
    bool m_cursor_visible = true;
    std::string m_partial;  // an incomplete UTF-8 or escape sequence
};

}  // namespace trovela::testing
