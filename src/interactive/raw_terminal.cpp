// The terminal while a prompt is shown.
#include "interactive/raw_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "core/error.hpp"
#include "core/fd.hpp"

namespace trovela {

namespace {

constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kHideCursor = "\x1b[?25l";

constexpr std::array<int, 4> kFatalSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What a signal handler needs to put the terminal back; written only while no handler is
// installed.
struct SavedState {
    int fd = -1;
    termios mode{};
    std::array<struct sigaction, kFatalSignals.size()> previous{};
    volatile sig_atomic_t active = 0;
};
SavedState g_saved;

extern "C" void restore_then_resignal(int signal_number)
{
    if (g_saved.active != 0) {
        ::tcsetattr(g_saved.fd, TCSANOW, &g_saved.mode);
        [[maybe_unused]] const ssize_t ignored =
            ::write(STDERR_FILENO, kShowCursor.data(), kShowCursor.size());
    }
    // Hand the signal to whatever was installed before; it is delivered when this
    // handler returns.
    for (size_t i = 0; i < kFatalSignals.size(); ++i) {
        if (kFatalSignals[i] == signal_number) {
            ::sigaction(signal_number, &g_saved.previous[i], nullptr);
        }
    }
    ::raise(signal_number);
}

void install_signal_handlers()
{
    for (size_t i = 0; i < kFatalSignals.size(); ++i) {
        struct sigaction previous {};
        ::sigaction(kFatalSignals[i], nullptr, &previous);
        g_saved.previous[i] = previous;
        if (previous.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = restore_then_resignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(kFatalSignals[i], &action, nullptr);
    }
}

void remove_signal_handlers()
{
    for (size_t i = 0; i < kFatalSignals.size(); ++i) {
        ::sigaction(kFatalSignals[i], &g_saved.previous[i], nullptr);
    }
}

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

    g_saved.fd = m_input;
    g_saved.mode = m_saved;
    install_signal_handlers();
    g_saved.active = 1;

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
    g_saved.active = 0;
    remove_signal_handlers();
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
