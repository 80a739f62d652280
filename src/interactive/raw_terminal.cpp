// The terminal while a prompt is shown.
#include "interactive/raw_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/error.hpp"
#include "core/files/fd.hpp"

namespace trovela {

namespace {

constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kHideCursor = "\x1b[?25l";

[[noreturn]] void not_a_terminal()
{
    throw Error("not a terminal");
}

}  // namespace

RawTerminal::RawTerminal()
{
    if (::isatty(STDERR_FILENO) != 1) {
        not_a_terminal();
    }
    if (::isatty(STDIN_FILENO) == 1) {
        m_input = STDIN_FILENO;
    } else {
        m_owned_input.reset(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!m_owned_input) {
            not_a_terminal();
        }
        m_input = m_owned_input.get();
    }
    if (::tcgetattr(m_input, &m_saved) != 0) {
        not_a_terminal();
    }
    // Everything printed so far must appear above the prompt.
    std::fflush(stdout);
    std::fflush(stderr);

    // A signal that ends the program while the prompt is shown leaves the terminal as it
    // was found.
    m_restore.emplace(kShowCursor, m_input, m_saved);

    termios raw = m_saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSANOW keeps keys typed ahead of the prompt.
    if (::tcsetattr(m_input, TCSANOW, &raw) != 0) {
        const int error = errno;
        restore();
        throw Error("Failed to prepare the terminal for a prompt", system_error_text(error));
    }
}

RawTerminal::~RawTerminal()
{
    restore();
}

void RawTerminal::restore()
{
    if (m_restored) {
        return;
    }
    m_restored = true;
    if (m_cursor_hidden) {
        write(kShowCursor);
    }
    ::tcsetattr(m_input, TCSANOW, &m_saved);
    m_restore.reset();
}

std::optional<unsigned char> RawTerminal::read_byte(int timeout_ms)
{
    while (true) {
        if (timeout_ms >= 0) {
            pollfd ready{m_input, POLLIN, 0};
            const int count = ::poll(&ready, 1, timeout_ms);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count == 0) {
                return std::nullopt;
            }
        }
        unsigned char byte = 0;
        const ssize_t got = ::read(m_input, &byte, 1);
        if (got == 1) {
            return byte;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        throw Error("Failed to read from the terminal",
                    got == 0 ? std::string("the terminal was closed") : system_error_text(errno));
    }
}

Key RawTerminal::read_key()
{
    return trovela::read_key([this](int timeout_ms) { return read_byte(timeout_ms); });
}

void RawTerminal::write(std::string_view text)
{
    // Nothing useful can be done about a terminal that takes no output.
    write_all(STDERR_FILENO, text);
}

std::string RawTerminal::cursor_visibility(bool visible)
{
    if (visible == !m_cursor_hidden) {
        return {};
    }
    m_cursor_hidden = !visible;
    return std::string(visible ? kShowCursor : kHideCursor);
}

TerminalSize RawTerminal::size() const
{
    TerminalSize size;
    winsize window{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &window) == 0) {
        if (window.ws_col > 0) {
            size.columns = window.ws_col;
        }
        if (window.ws_row > 0) {
            size.rows = window.ws_row;
        }
    }
    return size;
}

}  // namespace trovela
