// The terminal while a prompt is shown: raw input, drawing on standard error, and the
// guarantee that the terminal is left as it was found.
//
// Prompts draw on standard error and need it to be a terminal. They read keys from
// standard input when that is a terminal, else from the controlling terminal (/dev/tty),
// so that `producer | trovela` can still ask questions. Raw mode (no echo, no line
// buffering, no signals from keys) lasts as long as one RawTerminal object; it is undone
// by the destructor, and by the program's signal handler (core/interrupt) should a signal
// end the process meanwhile. The terminal device itself is core/terminal/terminal.hpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/terminal/interrupt.hpp"
#include "core/terminal/terminal.hpp"
#include "interactive/keys.hpp"

namespace trovela {

// Thrown when the user presses Ctrl-C at a prompt, after the terminal has been restored.
// It is no Error: nothing adds context to it, and the entry ends the program with
// kInterruptedStatus.
using interrupt::Interrupted;
inline constexpr int kInterruptedStatus = interrupt::kExitStatus;

struct TerminalSize {
    int columns = 80;
    int rows = 24;
};

class RawTerminal {
public:
    // Throws Error "not a terminal" when standard error is no terminal or no terminal can
    // be read.
    RawTerminal();
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;
    ~RawTerminal();

    // Blocks until a key arrives. Throws Error when the terminal cannot be read.
    Key read_key();

    // Writes to standard error at once.
    void write(std::string_view text);

    // The sequence that shows or hides the cursor, for the caller to write with its next
    // output; empty when nothing changes. The cursor is shown again when the prompt ends.
    std::string cursor_visibility(bool visible);

    [[nodiscard]] TerminalSize size() const;

private:
    void restore();

    RawMode m_mode;
    bool m_cursor_hidden = false;
    bool m_restored = false;
};

}  // namespace trovela
