// The terminal device: whether a stream is one, its window size, and raw keyboard input.
//
// Raw input comes from standard input when that is a terminal, else from the controlling
// terminal, so that `producer | trovela` can still ask questions. It lasts as long as one
// RawMode object; it is undone by the destructor, and by the program's signal handler
// (core/terminal/interrupt) should a signal end the process meanwhile.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

namespace trovela {

// The descriptors of the standard streams.
inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// True when `fd` is a terminal.
bool is_terminal(int fd);

struct WindowSize {
    int columns = 0;  // 0 when the terminal does not say
    int rows = 0;
};

// The window size of the terminal `fd`; nothing when `fd` is no terminal or cannot tell.
std::optional<WindowSize> window_size(int fd);

// Writes `text` to standard error at once, past the C library's buffer.
void write_standard_error(std::string_view text);

class RawMode {
public:
    // Switches keyboard input to raw mode (no echo, no line buffering, no signals from keys)
    // after flushing what was printed so far; `restore_sequence` is written to standard
    // error should a signal end the program meanwhile. Throws Error "not a terminal" when
    // standard error is no terminal or no terminal can be read.
    explicit RawMode(std::string_view restore_sequence);
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;
    ~RawMode();

    // Puts the terminal back the way it was found; later calls do nothing.
    void restore();

    // The next byte typed, waiting at most `timeout_ms` (for ever when negative); nothing
    // when the time runs out. Throws Error when the terminal cannot be read.
    std::optional<unsigned char> read_byte(int timeout_ms);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace trovela
