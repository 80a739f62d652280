// A sign of life in logs: where no spinner can be drawn (standard error is no terminal, as
// in CI), a build command's output is collected rather than shown, so the command gets one
// line now and then for as long as it runs, and the log never looks stalled.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace trovela {

inline constexpr std::chrono::seconds kHeartbeatInterval{30};

// "  … still running (1m 30s, 4,210 lines of output)": the time since the command started
// and the lines it printed so far ("1 line", "no output yet").
std::string heartbeat_line(std::chrono::seconds elapsed, std::uint64_t lines);

// Watches one build command from its start to its end (the object's lifetime). Each time
// `interval` passes since the start or its own last line, it writes a heartbeat_line through
// `write`, from a thread of its own, whatever the command prints meanwhile.
class Heartbeat {
public:
    using Write = std::function<void(const std::string& line)>;

    // On standard error, every kHeartbeatInterval, when standard error is no terminal;
    // otherwise it does nothing (the spinner shows the command is alive).
    Heartbeat();
    Heartbeat(std::chrono::steady_clock::duration interval, Write write);
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;
    ~Heartbeat();

    // Counts the whole lines of `text` for the next beat.
    void saw_output(std::string_view text);

private:
    void beat_until_stopped();

    using Clock = std::chrono::steady_clock;
    Clock::duration m_interval{};
    Write m_write;
    Clock::time_point m_started = Clock::now();
    Clock::time_point m_last_sign = m_started;  // the start, or the last heartbeat line
    std::uint64_t m_lines = 0;
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;  // last: it reads the members above
};

}  // namespace trovela
