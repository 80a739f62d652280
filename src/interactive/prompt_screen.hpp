// Drawing a prompt in place: every change redraws its lines over the previous ones, and the
// answer replaces them with a single line that stays.
#pragma once

#include <string>
#include <vector>

#include "interactive/raw_terminal.hpp"

namespace trovela {

struct Frame {
    std::vector<std::string> lines;  // styled text, without line breaks
    size_t cursor_line = 0;          // where the text cursor goes, when it is shown
    size_t cursor_column = 0;        // in cells from the start of that line
    bool show_cursor = true;
};

class PromptScreen {
public:
    explicit PromptScreen(RawTerminal& terminal) : m_terminal(terminal) {}

    // `size`: the terminal size the frame was laid out for, so that both agree after a resize.
    void draw(const Frame& frame, const TerminalSize& size);
    // Replaces the frame by `line` and moves below it; the cursor is shown again.
    void finish(const std::string& line);

private:
    // Moves to the start of the frame and clears everything below.
    std::string rewind() const;

    RawTerminal& m_terminal;
    size_t m_cursor_row = 0;  // screen rows between the frame's first row and the cursor
};

}  // namespace trovela
