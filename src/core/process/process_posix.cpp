// Child processes on POSIX: posix_spawn with two pipes, one reader thread per pipe.
#include "core/process/process.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include "core/error.hpp"
#include "core/files/fd.hpp"
#include "core/process/child_output.hpp"
#include "core/terminal/interrupt.hpp"
#include "core/text/text.hpp"

extern char** environ;

namespace trovela {

namespace {

constexpr size_t kPipeSize = 1 << 20;

}  // namespace

std::string exit_status_text(const ExitStatus& status)
{
    if (status.signal) {
        return fmt::format("killed by signal {} ({})", *status.signal, ::strsignal(*status.signal));
    }
    return status.code ? fmt::format("exit status {}", *status.code) : "ended without a status";
}

struct ChildProcess::Shared : ChildOutputQueue {};

namespace {

// A pipe's reading end for read_lines.
class PipeSource {
public:
    explicit PipeSource(Fd fd) : m_fd(std::move(fd)) {}

    // Goes on after an interruption.
    std::ptrdiff_t read(char* buffer, size_t size)
    {
        while (true) {
            const ssize_t got = ::read(m_fd.get(), buffer, size);
            if (got >= 0 || errno != EINTR) {
                return static_cast<std::ptrdiff_t>(got);
            }
        }
    }

    // Asks for no event: the writers' going (POLLHUP) is reported anyway, what they write is
    // not, so the pause ends as soon as the child is done but never for its output.
    void pause()
    {
        pollfd entry{m_fd.get(), 0, 0};
        ::poll(&entry, 1, static_cast<int>(child_output::kGatherPause.count()));
    }

private:
    Fd m_fd;
};

std::pair<Fd, Fd> make_pipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw Error(system_error_text(errno));
    }
    return {Fd(ends[0]), Fd(ends[1])};
}

// A larger pipe lets a child that writes fast go on while the reader is busy, and lets
// the reader take more at once: fewer wake-ups on both sides. Only a hint.
void enlarge_pipe([[maybe_unused]] int fd)
{
#ifdef F_SETPIPE_SZ
    ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kPipeSize));
#endif
}

class SpawnFileActions {
public:
    SpawnFileActions() { ::posix_spawn_file_actions_init(&m_actions); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    ~SpawnFileActions() { ::posix_spawn_file_actions_destroy(&m_actions); }
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions{};
};

class SpawnAttributes {
public:
    SpawnAttributes() { ::posix_spawnattr_init(&m_attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&m_attributes); }
    posix_spawnattr_t* get() { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes{};
};

// The inherited environment with `additions` put in (a name already present is replaced).
std::vector<std::string> child_environment(const EnvironmentAdditions& additions)
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        const bool replaced = std::any_of(additions.begin(), additions.end(),
                                          [&](const auto& pair) { return pair.first == name; });
        if (!replaced) {
            entries.emplace_back(text);
        }
    }
    for (const auto& [name, value] : additions) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

// The signals the child starts with at their default action: every one this program
// ignores, whether its parent left it so or a library chose it (a build tool killed by
// SIGPIPE when its reader ends must not spin on write errors instead). SIGINT, SIGQUIT
// and SIGHUP stay ignored when they are: a shell's background job or nohup ignores them
// for every process of the job on purpose.
sigset_t signals_to_default()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (signal_number == SIGKILL || signal_number == SIGSTOP || signal_number == SIGINT ||
            signal_number == SIGQUIT || signal_number == SIGHUP) {
            continue;
        }
        struct sigaction current {};
        if (::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
            sigaddset(&set, signal_number);
        }
    }
    return set;
}

// Whether this program has a controlling terminal. The terminal sends Ctrl-C, Ctrl-Z and
// its hang-up to the whole foreground group, and lets only that group read from it: a
// child that is to answer a question there (a tool asking whether to install an SDK) has
// to stay in this program's group, also in a background job, which `fg` brings forward
// as one group.
bool has_controlling_terminal()
{
    const Fd terminal(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    return static_cast<bool>(terminal);
}

// The posix_spawn family returns an errno value instead of setting errno.
void check_spawn_call(int result)
{
    if (result != 0) {
        throw Error(system_error_text(result));
    }
}

std::vector<char*> pointers_to(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildProcess::ChildProcess(pid_t pid, bool own_group, std::unique_ptr<Shared> shared)
    : m_pid(pid), m_own_group(own_group), m_shared(std::move(shared))
{
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)),
      m_own_group(other.m_own_group),
      m_shared(std::move(other.m_shared)),
      m_readers(std::move(other.m_readers))
{
}

ChildProcess ChildProcess::start(const ShellCommand& command,
                                 const EnvironmentAdditions& environment)
{
    auto [out_read, out_write] = make_pipe();
    auto [err_read, err_write] = make_pipe();
    enlarge_pipe(out_read.get());
    enlarge_pipe(err_read.get());

    SpawnFileActions actions;
    SpawnAttributes attributes;
    sigset_t no_signals;
    sigemptyset(&no_signals);
    const sigset_t defaults = signals_to_default();
    check_spawn_call(
        ::posix_spawn_file_actions_adddup2(actions.get(), out_write.get(), STDOUT_FILENO));
    check_spawn_call(
        ::posix_spawn_file_actions_adddup2(actions.get(), err_write.get(), STDERR_FILENO));
    check_spawn_call(::posix_spawnattr_setsigmask(attributes.get(), &no_signals));
    check_spawn_call(::posix_spawnattr_setsigdefault(attributes.get(), &defaults));
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    // Without a terminal (CI, a container, a service) a group of its own lets a signal meant
    // for the build command reach whatever it started, and only that.
    const interrupt::Reach reach =
        has_controlling_terminal() ? interrupt::Reach::process : interrupt::Reach::group;
    if (reach == interrupt::Reach::group) {
        check_spawn_call(::posix_spawnattr_setpgroup(attributes.get(), 0));
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    check_spawn_call(::posix_spawnattr_setflags(attributes.get(), flags));

    std::vector<std::string> arguments{command.program};
    arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
    std::vector<std::string> variables = child_environment(environment);
    const std::vector<char*> argv = pointers_to(arguments);
    const std::vector<char*> envp = pointers_to(variables);

    pid_t pid = -1;
    const bool search_path = command.program.find('/') == std::string::npos;
    const int result = search_path ? ::posix_spawnp(&pid, command.program.c_str(), actions.get(),
                                                    attributes.get(), argv.data(), envp.data())
                                   : ::posix_spawn(&pid, command.program.c_str(), actions.get(),
                                                   attributes.get(), argv.data(), envp.data());
    check_spawn_call(result);
    // Only the child may hold the writing ends, so that the readers see the end of output
    // when it (and whatever it started) is done.
    out_write.reset();
    err_write.reset();
    interrupt::forward_signals_to(pid, reach);

    ChildProcess child(pid, reach == interrupt::Reach::group, std::make_unique<Shared>());
    Shared& shared = *child.m_shared;
    child.m_readers.emplace_back([fd = std::move(out_read), &shared]() mutable {
        read_lines(PipeSource(std::move(fd)), OutputStream::out, shared);
    });
    child.m_readers.emplace_back([fd = std::move(err_read), &shared]() mutable {
        read_lines(PipeSource(std::move(fd)), OutputStream::err, shared);
    });
    return child;
}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0) {
        ::kill(m_own_group ? -m_pid : m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        interrupt::stop_forwarding_to(m_pid);
    }
    if (m_shared) {
        m_shared->abandon();
    }
    join_readers();
}

bool ChildProcess::next_output(OutputLines& lines)
{
    if (m_shared->take(lines)) {
        return true;
    }
    join_readers();
    return false;
}

ExitStatus ChildProcess::wait()
{
    if (m_pid <= 0) {
        throw Error(system_error_text(ECHILD));
    }
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw Error(system_error_text(errno));
        }
    }
    interrupt::stop_forwarding_to(std::exchange(m_pid, -1));
    ExitStatus exit;
    if (WIFEXITED(status)) {
        exit.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        exit.signal = WTERMSIG(status);
    }
    return exit;
}

}  // namespace trovela
