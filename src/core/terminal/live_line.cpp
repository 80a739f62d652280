// A terminal line redrawn in place by a ticker thread.
#include "core/terminal/live_line.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "core/files/fd.hpp"
#include "core/terminal/terminal.hpp"

namespace trovela {

namespace {

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kWrapOff = "\x1b[?7l";
constexpr std::string_view kWrapOn = "\x1b[?7h";
constexpr std::string_view kEraseToEnd = "\x1b[K";
// What a signal leaves behind when it ends the program while a line is shown.
constexpr std::string_view kRestore = "\r\x1b[K\x1b[?7h\x1b[?25h";

// The live line being drawn, for output that has to go above it. Lines do not nest.
std::mutex g_current_mutex;
LiveLine* g_current = nullptr;

}  // namespace

TerminalTarget TerminalTarget::standard_error()
{
    TerminalTarget target;
    target.fd = kStandardError;
    target.is_terminal = trovela::is_terminal(kStandardError);
    if (target.is_terminal) {
        if (const std::optional<WindowSize> size = window_size(kStandardError);
            size && size->columns > 0) {
            target.width = static_cast<size_t>(size->columns);
        }
    }
    return target;
}

LiveLine::LiveLine(TerminalTarget target, Render render)
    : m_target(target), m_render(std::move(render)), m_drawing(target.is_terminal)
{
    if (!m_drawing) {
        return;
    }
    // Whatever the program printed to standard output must appear above the line.
    std::fflush(stdout);
    m_restore = std::make_unique<interrupt::TerminalRestore>(kRestore);
    const std::string first = std::string(kHideCursor) + std::string(kWrapOff);
    {
        const std::lock_guard draw(m_draw_mutex);
        write_frame(first, kEraseToEnd);
    }
    try {
        m_ticker = std::thread([this] { tick_until_stopped(); });
    } catch (...) {
        write_all(m_target.fd, kRestore);
        throw;
    }
    const std::lock_guard current(g_current_mutex);
    g_current = this;
}

LiveLine::~LiveLine()
{
    finish(Ending::clear);
}

void LiveLine::finish(Ending ending)
{
    if (!m_drawing) {
        return;
    }
    {
        const std::lock_guard current(g_current_mutex);
        if (g_current == this) {
            g_current = nullptr;
        }
    }
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_ticker.joinable()) {
        m_ticker.join();
    }
    std::string restore(kWrapOn);
    restore += kShowCursor;
    if (ending == Ending::keep) {
        const std::lock_guard draw(m_draw_mutex);
        write_frame({}, std::string(kEraseToEnd) + "\n" + restore);
    } else {
        write_all(m_target.fd, std::string("\r") + std::string(kEraseToEnd) + restore);
    }
    m_drawing = false;
    m_restore.reset();
}

void LiveLine::tick_until_stopped()
{
    auto next = std::chrono::steady_clock::now() + kLiveLineTick;
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_until(lock, next, [&] { return m_stop; })) {
        lock.unlock();
        {
            const std::lock_guard draw(m_draw_mutex);
            ++m_tick;
            write_frame({}, kEraseToEnd);
        }
        lock.lock();
        next += kLiveLineTick;
        // After a stall (a suspended process), tick from now on instead of catching up.
        const auto now = std::chrono::steady_clock::now();
        if (next < now) {
            next = now + kLiveLineTick;
        }
    }
}

void LiveLine::write_above(std::string_view text)
{
    const std::lock_guard draw(m_draw_mutex);
    // Wrapping is on for the text, so a long line is shown whole.
    std::string above = "\r";
    above += kEraseToEnd;
    above += kWrapOn;
    above += text;
    above += kWrapOff;
    write_frame(above, kEraseToEnd);
}

void write_above_live_line(int fd, std::string_view text)
{
    const std::lock_guard current(g_current_mutex);
    if (g_current != nullptr && g_current->target().fd == fd) {
        g_current->write_above(text);
    } else {
        write_all(fd, text);
    }
}

void LiveLine::write_frame(std::string_view prefix, std::string_view suffix)
{
    std::string frame(prefix);
    frame += '\r';
    frame += m_render(m_tick);
    frame += suffix;
    write_all(m_target.fd, frame);
}

std::string printable_text(std::string_view text)
{
    std::string printable;
    printable.reserve(text.size());
    for (size_t pos = 0; pos < text.size(); ++pos) {
        const auto byte = static_cast<std::uint8_t>(text[pos]);
        if (byte == '\t') {
            printable += ' ';
        } else if (byte == 0x1B) {
            // An escape sequence: CSI ("ESC [" parameters and one final byte) or ESC and
            // one more byte.
            if (pos + 1 < text.size() && text[pos + 1] == '[') {
                pos += 2;
                while (pos < text.size() && (static_cast<std::uint8_t>(text[pos]) < 0x40 ||
                                             static_cast<std::uint8_t>(text[pos]) > 0x7E)) {
                    ++pos;
                }
            } else {
                ++pos;
            }
        } else if (byte < 0x20 || byte == 0x7F) {
            continue;
        } else if (byte == 0xC2 && pos + 1 < text.size() &&
                   static_cast<std::uint8_t>(text[pos + 1]) >= 0x80 &&
                   static_cast<std::uint8_t>(text[pos + 1]) < 0xA0) {
            ++pos;  // a C1 control character (U+0080 to U+009F)
        } else {
            printable += static_cast<char>(byte);
        }
    }
    return printable;
}

}  // namespace trovela
