// The transfer progress bar and the texts it is made of.
#include "core/terminal/progress_bar.hpp"

#include <fmt/color.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "core/terminal/console.hpp"
#include "core/terminal/spinner.hpp"

namespace trovela {

namespace {

// Wraps `text` in an fmt foreground-colour escape only when `colour` is on; otherwise it is a
// plain copy, so the uncoloured bar is exactly its cell characters.
std::string paint(bool colour, fmt::terminal_color color, std::string_view text)
{
    return colour ? fmt::format(fmt::fg(color), "{}", text) : std::string(text);
}

}  // namespace

std::string progress_bar_cells(std::uint64_t position, std::uint64_t total, bool colour)
{
    // Starts as a full bar, which is what a total of 0 or a position at or past the total shows.
    size_t filled = kProgressBarCells;
    // The product goes through 128 bits so position × 40 cannot overflow near the top of the
    // 64-bit range; for 3 bytes of 8, 3 × 40 / 8 = 15 cells.
    if (total > 0 && position < total) {
        // Integer arithmetic: exact at both ends and free of rounding surprises.
        filled = static_cast<size_t>(static_cast<unsigned __int128>(position) * kProgressBarCells /
                                     total);
    }
    // One '>' only when something has arrived and the bar is not full; filled is then below 40, so
    // the three runs always add up to 40. For 3 of 8: 15 '#', one '>', 24 '-'.
    const size_t head = (filled < kProgressBarCells && position > 0) ? 1 : 0;
    std::string done(filled, '#');
    std::string rest(head, '>');
    rest.append(kProgressBarCells - filled - head, '-');
    return paint(colour, fmt::terminal_color::cyan, done) +
           paint(colour, fmt::terminal_color::blue, rest);
}

std::string format_bytes(std::uint64_t bytes)
{
    // Units start at KiB because anything under 1024 is shown in plain bytes.
    constexpr std::array<std::string_view, 6> units = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024) {
        return fmt::format("{} B", bytes);
    }
    double amount = static_cast<double>(bytes) / 1024.0;
    size_t unit = 0;
    // Stops at EiB however large the amount. For 3407872 bytes: 3328 KiB, then 3.25, shown as
    // "3.25 MiB".
    while (amount >= 1024.0 && unit + 1 < units.size()) {
        amount /= 1024.0;
        ++unit;
    }
    return fmt::format("{:.2f} {}", amount, units[unit]);
}

std::string format_eta(std::chrono::seconds remaining)
{
    // A negative estimate is shown as "0s".
    const long long total = std::max<long long>(remaining.count(), 0);
    if (total < 60) {
        return fmt::format("{}s", total);
    }
    if (total < 3600) {
        return fmt::format("{}m {:02}s", total / 60, total % 60);
    }
    // Seconds are dropped at this scale: 3725 s gives "1h 02m", while 185 s above gives "3m 05s".
    return fmt::format("{}h {:02}m", total / 3600, total % 3600 / 60);
}

std::chrono::seconds estimate_remaining(std::uint64_t position, std::uint64_t total,
                                        std::chrono::steady_clock::duration elapsed)
{
    // With nothing received there is no rate yet, and a finished transfer has nothing left.
    if (position == 0 || position >= total) {
        return std::chrono::seconds{0};
    }
    // The average rate so far is extrapolated: 2 s for 1 MiB of 4 MiB gives 2 s per MiB × 3 MiB =
    // 6 s; the + 0.5 rounds to the nearest second.
    const double per_byte =
        std::chrono::duration<double>(elapsed).count() / static_cast<double>(position);
    const double remaining = per_byte * static_cast<double>(total - position);
    return std::chrono::seconds{static_cast<long long>(remaining + 0.5)};
}

std::string progress_line(size_t tick, std::uint64_t position, std::uint64_t total,
                          std::chrono::steady_clock::duration elapsed, bool colour)
{
    // The frame cycles with the tick, so tick 29 shows the first frame again.
    const std::string_view frame = kSpinnerFrames[tick % kSpinnerFrames.size()];
    return fmt::format("{} [{}] {}/{} ({})", paint(colour, fmt::terminal_color::green, frame),
                       progress_bar_cells(position, total, colour), format_bytes(position),
                       format_bytes(total),
                       format_eta(estimate_remaining(position, total, elapsed)));
}

ProgressBar::ProgressBar(std::uint64_t total_bytes, TerminalTarget target)
    : m_total(total_bytes), m_line(target, [this](size_t tick) {
          // Runs on the ticker thread; m_total and m_started are set before m_line starts it, and
          // whether colour is on is asked again for every frame.
          return progress_line(tick, m_position.load(std::memory_order_relaxed), m_total,
                               std::chrono::steady_clock::now() - m_started,
                               console::colour_enabled(console::Stream::err));
      })
{
}

}  // namespace trovela
