// A progress bar for transfers on standard error:
// "⠙ [#########>------------------------------] 1.50 MiB/4.00 MiB (3s)".
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/terminal/live_line.hpp"

namespace trovela {

inline constexpr size_t kProgressBarCells = 40;

// The 40 cells: "#" for the part done, ">" for the cell in progress, "-" for the rest; the
// done part cyan and the rest blue when `colour`. A total of 0 counts as done.
std::string progress_bar_cells(std::uint64_t position, std::uint64_t total, bool colour);

// A byte count for people, in binary units: "512 B", "1.50 KiB", "3.25 MiB", "1.00 GiB".
std::string format_bytes(std::uint64_t bytes);

// The remaining time: "42s", "3m 05s", "1h 02m".
std::string format_eta(std::chrono::seconds remaining);

// The estimate of the remaining time from the progress so far (0 when nothing is known).
std::chrono::seconds estimate_remaining(std::uint64_t position, std::uint64_t total,
                                        std::chrono::steady_clock::duration elapsed);

// The whole line for one frame.
std::string progress_line(size_t tick, std::uint64_t position, std::uint64_t total,
                          std::chrono::steady_clock::duration elapsed, bool colour);

// Draws the progress of one transfer of `total_bytes` on `target` while alive, when it is
// a terminal; otherwise does nothing. Updates are cheap and may come from any one thread;
// the line is redrawn at the tick rate.
class ProgressBar {
public:
    explicit ProgressBar(std::uint64_t total_bytes,
                         TerminalTarget target = TerminalTarget::standard_error());

    void advance(std::uint64_t bytes) { m_position.fetch_add(bytes, std::memory_order_relaxed); }
    void set_position(std::uint64_t bytes) { m_position.store(bytes, std::memory_order_relaxed); }
    [[nodiscard]] std::uint64_t position() const { return m_position.load(); }

    // Completes the bar (position = total) and keeps it on screen; later output goes
    // below it.
    void finish()
    {
        set_position(m_total);
        m_line.finish(LiveLine::Ending::keep);
    }
    // Removes the line.
    void finish_and_clear() { m_line.finish(LiveLine::Ending::clear); }
    // Keeps the state reached so far on screen, for a transfer that stopped early. The
    // destructor does this when neither finish was called.
    void abandon() { m_line.finish(LiveLine::Ending::keep); }
    ~ProgressBar() { abandon(); }

private:
    std::uint64_t m_total;
    std::atomic<std::uint64_t> m_position{0};
    std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
    LiveLine m_line;  // last: its ticker reads the members above
};

}  // namespace trovela
