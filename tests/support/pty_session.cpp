/*
 * Runs either the trovela binary or a given function in a child process under a pseudo-terminal,
 * and drives it like a user would. start() opens the pty pair at the requested size and forks. The
 * child makes the slave side its controlling terminal, applies the options and runs its body,
 * while the parent keeps only the master. Output read from the master builds up in m_output.
 * expect() searches it past a moving match cursor, wait() reaps the child, and screen() and
 * cursor_visible() replay the output through a VirtualScreen.
 */
#include "support/pty_session.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "interactive/terminal_text.hpp"
#include "support/run_binary.hpp"
#include "support/virtual_screen.hpp"

extern char** environ;

namespace trovela::testing {

namespace {

using Clock = std::chrono::steady_clock;

// NO_COLOR is cleared first, so the child sees it only when options.env sets it. An entry without
// a value unsets that variable.
void apply_environment(const PtyOptions& options)
{
    ::unsetenv("NO_COLOR");
    for (const auto& [name, value] : options.env) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

void redirect(int fd, const std::filesystem::path& path, int flags)
{
    // The child exits with 126 on failure. O_CLOEXEC applies only to the opened file, not to the
    // dup2 copy, so the target descriptor survives the exec.
    const int file = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (file < 0 || ::dup2(file, fd) < 0) {
        ::_exit(126);
    }
}

// Prepares the child's side: folder, environment, redirections.
void prepare_child(const PtyOptions& options)
{
    // The chdir comes before the redirections, so relative output paths resolve against the new
    // folder.
    if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) {
        ::_exit(126);
    }
    apply_environment(options);
    if (options.stdout_file) {
        redirect(STDOUT_FILENO, *options.stdout_file, O_WRONLY | O_CREAT | O_TRUNC);
    }
    if (options.stderr_file) {
        redirect(STDERR_FILENO, *options.stderr_file, O_WRONLY | O_CREAT | O_TRUNC);
    }
    // With stdin on /dev/null, bytes from send() reach the terminal but not the program's standard
    // input.
    if (options.stdin_from_null) {
        redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
    }
}

}  // namespace

std::string strip_escapes(std::string_view text)
{
    std::string out = without_escape_sequences(text);
    std::erase(out, '\r');
    return out;
}

bool is_cooked(const termios& mode)
{
    return (mode.c_lflag & ICANON) != 0 && (mode.c_lflag & ECHO) != 0 && (mode.c_lflag & ISIG) != 0;
}

PtySession::PtySession(const std::vector<std::string>& args, const PtyOptions& options)
{
    const std::string binary = trovela_binary().string();
    start(
        [&] {
            // The binary path becomes argv[0]. The strings outlive execve because the parent's
            // frame is copied into the child. execve passes `environ`, which prepare_child has
            // already changed.
            std::vector<char*> argv{const_cast<char*>(binary.c_str())};
            for (const std::string& arg : args) {
                argv.push_back(const_cast<char*>(arg.c_str()));
            }
            argv.push_back(nullptr);
            ::execve(argv[0], argv.data(), environ);
            ::_exit(127);
        },
        options);
}

PtySession::PtySession(const std::function<int()>& body, const PtyOptions& options)
{
    start(
        [&] {
            // The body's return value becomes the exit status. The flushes are needed because
            // _exit skips stdio buffers.
            const int status = body();
            std::fflush(stdout);
            std::fflush(stderr);
            ::_exit(status);
        },
        options);
}

void PtySession::start(const std::function<void()>& in_child, const PtyOptions& options)
{
    m_columns = options.columns;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.columns);
    size.ws_row = static_cast<unsigned short>(options.rows);
    int slave = -1;
    if (::openpty(&m_master, &slave, nullptr, nullptr, &size) != 0) {
        throw std::runtime_error("openpty failed");
    }
    ::tcgetattr(slave, &m_initial_mode);
    // Flushing before fork keeps buffered parent output from being written twice, once by each
    // process.
    std::fflush(stdout);
    std::fflush(stderr);
    m_pid = ::fork();
    if (m_pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (m_pid == 0) {
        ::close(m_master);
        // login_tty starts a new session and makes the slave the controlling terminal and
        // descriptors 0, 1 and 2.
        if (::login_tty(slave) != 0) {
            ::_exit(126);
        }
        prepare_child(options);
        in_child();
        ::_exit(127);
    }
    ::close(slave);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
}

PtySession::~PtySession()
{
    // Kills only a child that has not been reaped yet, so a finished wait() leaves nothing to
    // kill.
    if (m_pid > 0 && !m_status) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_master >= 0) {
        ::close(m_master);
    }
}

// Returns true when the caller should keep waiting: on a timeout, on EINTR, or after reading
// bytes. It returns false on other poll errors and on end of output.
bool PtySession::read_some(int timeout_ms)
{
    pollfd ready{m_master, POLLIN, 0};
    const int count = ::poll(&ready, 1, timeout_ms);
    if (count <= 0) {
        return count == 0 || errno == EINTR;
    }
    char buffer[4096];
    const ssize_t got = ::read(m_master, buffer, sizeof buffer);
    if (got <= 0) {
        return false;  // EIO once the child's side is closed
    }
    m_output.append(buffer, static_cast<size_t>(got));
    return true;
}

void PtySession::expect(std::string_view text, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (true) {
        const std::string stripped = strip_escapes(m_output);
        // The search starts at m_matched, so each match consumes text. Expecting "> " twice needs
        // two prompts. The whole output is stripped again on each pass.
        const size_t found = stripped.find(text, m_matched);
        if (found != std::string::npos) {
            m_matched = found + text.size();
            return;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Reads in slices of at most 200 ms until the deadline. FAIL() returns from expect.
        if (left.count() <= 0 || !read_some(static_cast<int>(std::min<long>(left.count(), 200)))) {
            FAIL() << "expected \"" << text << "\" in the output:\n" << stripped;
        }
    }
}

void PtySession::send(std::string_view bytes)
{
    // Loops over partial writes until every byte is written.
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_master, bytes.data(), bytes.size());
        if (written <= 0) {
            ADD_FAILURE() << "cannot write to the terminal";
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

void PtySession::terminate(int signal_number)
{
    ::kill(m_pid, signal_number);
}

int PtySession::wait(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // Keeps reading the master while the child runs, so it never blocks on a full terminal buffer.
    // The loop ends when read_some fails once the child's side closes, or when the deadline
    // passes.
    while (Clock::now() < deadline && read_some(200)) {
        int status = 0;
        if (!m_status && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_status = exit_status_of(status);
        }
    }
    if (!m_status) {
        int status = 0;
        // Past the deadline, the child is killed before the blocking waitpid, so the wait cannot
        // hang.
        if (Clock::now() >= deadline) {
            ADD_FAILURE() << "the program did not end; output:\n" << strip_escapes(m_output);
            ::kill(m_pid, SIGKILL);
        }
        ::waitpid(m_pid, &status, 0);
        m_status = exit_status_of(status);
    }
    return *m_status;
}

std::string PtySession::screen() const
{
    // Replays all output at the session's column width.
    VirtualScreen screen(m_columns);
    screen.feed(m_output);
    return screen.text();
}

bool PtySession::cursor_visible() const
{
    VirtualScreen screen(m_columns);
    screen.feed(m_output);
    return screen.cursor_visible();
}

termios PtySession::mode() const
{
    termios mode{};
    ::tcgetattr(m_master, &mode);
    return mode;
}

}  // namespace trovela::testing
