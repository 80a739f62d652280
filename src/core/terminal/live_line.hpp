// One line of the terminal that is redrawn in place: the ground under spinners and
// progress bars.
//
// The line is drawn only when its target is a terminal. A ticker thread redraws it at a
// fixed interval, so the rate of redraws stays the same however often the shown state
// changes. Each frame is one write ("\r", the content, "erase to the end of the line"),
// and line wrapping is switched off while the line lives, so a frame never spills onto a
// second row. The cursor is hidden meanwhile; it and line wrapping come back when the line
// is finished, also when a signal ends the program. Lines printed to the same terminal
// while a live line is drawn go above it (write_above_live_line).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/terminal/interrupt.hpp"

namespace trovela {

// Where a live line draws: a file descriptor, whether it is a terminal, and its width in
// columns. Settled once when the line is created.
struct TerminalTarget {
    int fd = 2;
    bool is_terminal = false;
    size_t width = 80;

    static TerminalTarget standard_error();
};

inline constexpr std::chrono::milliseconds kLiveLineTick{100};

class LiveLine {
public:
    // Produces the content of the line (styled, no line break) for tick number `tick`
    // (0 for the first frame, one more every tick). Called on the ticker thread.
    using Render = std::function<std::string(size_t tick)>;

    LiveLine(TerminalTarget target, Render render);
    LiveLine(const LiveLine&) = delete;
    LiveLine& operator=(const LiveLine&) = delete;
    // Finishes with Ending::clear unless finished before.
    ~LiveLine();

    [[nodiscard]] bool drawing() const { return m_drawing; }
    [[nodiscard]] const TerminalTarget& target() const { return m_target; }

    enum class Ending {
        clear,  // the line disappears
        keep,   // the last state stays on screen and output goes on below it
    };
    // Stops the ticker and leaves the line as `ending` says. Later calls do nothing.
    void finish(Ending ending);

    // Clears the line, writes `text` (whole lines) and draws the line again below it.
    void write_above(std::string_view text);

private:
    void tick_until_stopped();
    // Callers hold m_draw_mutex.
    void write_frame(std::string_view prefix, std::string_view suffix);

    TerminalTarget m_target;
    Render m_render;
    bool m_drawing = false;
    size_t m_tick = 0;
    std::mutex m_draw_mutex;  // one writer of frames at a time
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::unique_ptr<interrupt::TerminalRestore> m_restore;
    std::thread m_ticker;
};

// Writes `text` (whole lines) to `fd`; when a live line is drawn there, the text goes
// above it and the line is drawn again below.
void write_above_live_line(int fd, std::string_view text);

// `text` made safe to draw inside one line: escape sequences and other control
// characters are removed, and a tab becomes a space.
std::string printable_text(std::string_view text);

}  // namespace trovela
