// The heartbeat of a quiet build command.
#include "build/heartbeat.hpp"

#include <fmt/format.h>

#include "core/terminal/console.hpp"
#include "core/terminal/terminal.hpp"
#include "core/text/line_batch.hpp"

namespace trovela {

namespace {

// "4,210": thousands apart, as people read counts.
std::string grouped(std::uint64_t number)
{
    std::string digits = std::to_string(number);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<size_t>(at), ",");
    }
    return digits;
}

// "45s", "1m 30s", "2h 5m 0s".
std::string duration_text(std::chrono::seconds elapsed)
{
    const auto total = elapsed.count();
    const auto hours = total / 3600;
    const auto minutes = total % 3600 / 60;
    const auto seconds = total % 60;
    if (hours > 0) {
        return fmt::format("{}h {}m {}s", hours, minutes, seconds);
    }
    if (minutes > 0) {
        return fmt::format("{}m {}s", minutes, seconds);
    }
    return fmt::format("{}s", seconds);
}

}  // namespace

std::string heartbeat_line(std::chrono::seconds elapsed, std::uint64_t lines)
{
    const std::string output = lines == 0   ? "no output yet"
                               : lines == 1 ? "1 line of output"
                                            : grouped(lines) + " lines of output";
    return fmt::format("  … still running ({}, {})", duration_text(elapsed), output);
}

Heartbeat::Heartbeat()
{
    if (!is_terminal(2)) {
        m_interval = kHeartbeatInterval;
        m_write = [](const std::string& line) { console::write_err_line(line); };
        m_thread = std::thread([this] { beat_until_stopped(); });
    }
}

Heartbeat::Heartbeat(std::chrono::steady_clock::duration interval, Write write)
    : m_interval(interval), m_write(std::move(write))
{
    m_thread = std::thread([this] { beat_until_stopped(); });
}

Heartbeat::~Heartbeat()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void Heartbeat::saw_output(std::string_view text)
{
    const std::lock_guard lock(m_mutex);
    m_lines += count_line_feeds(text);
}

void Heartbeat::beat_until_stopped()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        // The command's own output never reaches the log (only a failed build's is shown),
        // so it cannot restart the wait: the log's last line is the command line or a beat.
        if (m_wake.wait_until(lock, m_last_sign + m_interval, [this] { return m_stop; })) {
            break;
        }
        const auto now = Clock::now();
        m_last_sign = now;
        m_write(heartbeat_line(std::chrono::duration_cast<std::chrono::seconds>(now - m_started),
                               m_lines));
    }
}

}  // namespace trovela
