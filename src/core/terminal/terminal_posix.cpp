// The terminal device on POSIX: isatty, TIOCGWINSZ and termios.
#include "core/terminal/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/error.hpp"
#include "core/files/fd.hpp"
#include "core/terminal/interrupt.hpp"

namespace trovela {

// Lets the portable kStandard* constants go straight to the POSIX calls below.
static_assert(kStandardInput == STDIN_FILENO && kStandardOutput == STDOUT_FILENO &&
              kStandardError == STDERR_FILENO);

namespace {

[[noreturn]] void not_a_terminal()
{
    throw Error("not a terminal");
}

}  // namespace

bool is_terminal(int fd)
{
    // isatty gives 1 for a terminal and 0 for anything else, including a closed descriptor.
    return ::isatty(fd) == 1;
}

std::optional<WindowSize> window_size(int fd)
{
    winsize window{};
    // Fails when `fd` is no terminal; a terminal that reports 0 columns still yields a size, with
    // columns 0.
    if (::ioctl(fd, TIOCGWINSZ, &window) != 0) {
        return std::nullopt;
    }
    return WindowSize{window.ws_col, window.ws_row};
}

void write_standard_error(std::string_view text)
{
    // Nothing useful can be done about a terminal that takes no output.
    write_all(STDERR_FILENO, text);
}

// Holds the settings found at the start so that restore puts back exactly those; `restored` makes
// restore run once.
struct RawMode::State {
    Fd owned_input;  // the opened /dev/tty, when standard input is not the terminal
    int input = -1;
    termios saved{};
    bool restored = false;
    std::optional<interrupt::TerminalRestore> on_signal;
};

RawMode::RawMode(std::string_view restore_sequence) : m_state(std::make_unique<State>())
{
    State& state = *m_state;
    if (!is_terminal(STDERR_FILENO)) {
        not_a_terminal();
    }
    if (is_terminal(STDIN_FILENO)) {
        state.input = STDIN_FILENO;
    } else {
        // O_NOCTTY keeps this from becoming the controlling terminal, and O_CLOEXEC keeps the
        // descriptor out of child processes.
        state.owned_input.reset(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!state.owned_input) {
            not_a_terminal();
        }
        state.input = state.owned_input.get();
    }
    // The settings are read before the signal restore is registered, so that registration always
    // has valid ones to put back.
    if (::tcgetattr(state.input, &state.saved) != 0) {
        not_a_terminal();
    }
    // Everything printed so far must appear above what comes next.
    std::fflush(stdout);
    std::fflush(stderr);

    // A signal that ends the program meanwhile leaves the terminal as it was found.
    state.on_signal.emplace(restore_sequence, state.input, state.saved);

    termios raw = state.saved;
    // With ICANON off, bytes arrive without Enter; with ISIG off, Ctrl-C comes in as a byte rather
    // than a signal; with IXON off, Ctrl-S and Ctrl-Q pass through; with ICRNL off, Enter reads as
    // '\r'.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    // A read blocks until at least one byte arrives, with no timer between bytes; timeouts come
    // from poll in read_byte.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSANOW keeps keys typed ahead.
    if (::tcsetattr(state.input, TCSANOW, &raw) != 0) {
        // errno is saved first because restore calls tcsetattr, which may change it.
        const int error = errno;
        // The destructor does not run when the constructor throws, so the terminal and the signal
        // registration are undone here.
        restore();
        throw Error("Failed to prepare the terminal for a prompt", system_error_text(error));
    }
}

RawMode::~RawMode()
{
    restore();
}

void RawMode::restore()
{
    State& state = *m_state;
    if (state.restored) {
        return;
    }
    // Marked before the call, so a failing tcsetattr is not retried on later calls.
    state.restored = true;
    ::tcsetattr(state.input, TCSANOW, &state.saved);
    state.on_signal.reset();
}

std::optional<unsigned char> RawMode::read_byte(int timeout_ms)
{
    const int input = m_state->input;
    while (true) {
        // A negative timeout skips poll and blocks in read.
        if (timeout_ms >= 0) {
            pollfd ready{input, POLLIN, 0};
            const int count = ::poll(&ready, 1, timeout_ms);
            // An interrupted poll is started again with the same timeout_ms.
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count == 0) {
                return std::nullopt;
            }
        }
        unsigned char byte = 0;
        const ssize_t got = ::read(input, &byte, 1);
        if (got == 1) {
            return byte;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A read of 0 bytes is end of file: the terminal has gone away.
        throw Error("Failed to read from the terminal",
                    got == 0 ? std::string("the terminal was closed") : system_error_text(errno));
    }
}

}  // namespace trovela
