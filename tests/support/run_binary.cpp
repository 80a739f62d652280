/*
 * Starts a program as a child process with a chosen environment, folder and standard input, and
 * collects its standard output and error through two pipes. run_program builds argv and the
 * environment as owned strings plus pointer arrays before forking, so the child only redirects
 * descriptors, changes folder and calls execve. The parent reads both pipes with drain until each
 * reaches end of file, then reaps the child, and joins the optional while_running thread last. A
 * child that cannot open its input, redirect its outputs or enter its folder exits 126, and one
 * whose execve fails exits 127.
 */
#include "support/run_binary.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace trovela::testing {

namespace {

// Copies the test's own environment, dropping every variable named in `additions`, then appends
// those that carry a value; with PATH=/bin and HOME=/h in the environment and additions {HOME,
// "/t"} and {NO_COLOR, nullopt}, the result is PATH=/bin then HOME=/t, and no NO_COLOR.
std::vector<std::string> merged_environment(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& additions)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& [added, value] : additions) {
            replaced = replaced || added == name;
        }
        if (!replaced) {
            entries.push_back(text);
        }
    }
    for (const auto& [name, value] : additions) {
        if (value) {
            entries.push_back(name + "=" + *value);
        }
    }
    return entries;
}

// The pointers stay valid only while `texts` is neither resized nor destroyed; the trailing
// nullptr ends the list as execve requires.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (auto& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

// Reads both pipes to their ends without letting either fill up.
void drain(int out_fd, int err_fd, std::string& out, std::string& err)
{
    // poll skips a descriptor set to -1, which is how a finished pipe drops out of the loop.
    std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
    std::array<std::string*, 2> targets{&out, &err};
    int open_count = 2;
    char buffer[65536];
    while (open_count > 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error("poll failed");
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            // End of file or a read error closes that pipe; the loop ends once both are closed.
            if (got <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
                continue;
            }
            targets[i]->append(buffer, static_cast<size_t>(got));
        }
    }
}

}  // namespace

std::filesystem::path trovela_binary()
{
    const char* path = std::getenv("TROVELA_BIN");
    if (path == nullptr || *path == '\0') {
        throw std::runtime_error("TROVELA_BIN is not set; run the tests through CTest");
    }
    return path;
}

RunResult run_trovela(const std::vector<std::string>& args, const RunOptions& options)
{
    return run_program(options.program.empty() ? trovela_binary() : options.program, args, options);
}

RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const RunOptions& options)
{
    std::vector<std::string> argv_texts{program.string()};
    argv_texts.insert(argv_texts.end(), args.begin(), args.end());
    std::vector<std::string> env_texts = merged_environment(options.env);
    const std::vector<char*> argv = pointers(argv_texts);
    const std::vector<char*> envp = pointers(env_texts);
    const std::string binary = argv_texts.front();
    const std::string folder = options.directory.string();
    const std::string input =
        options.stdin_file.empty() ? "/dev/null" : options.stdin_file.string();

    int out_pipe[2];
    int err_pipe[2];
    // O_CLOEXEC closes the original pipe ends at exec, while the dup2 copies on descriptors 1 and
    // 2 stay open in the child.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        if (options.own_session) {
            ::setsid();
        } else if (options.own_process_group) {
            ::setpgid(0, 0);
        }
        const int input_fd = ::open(input.c_str(), O_RDONLY);
        if (input_fd < 0 || ::dup2(input_fd, STDIN_FILENO) < 0 ||
            ::dup2(out_pipe[1], STDOUT_FILENO) < 0 || ::dup2(err_pipe[1], STDERR_FILENO) < 0 ||
            (!folder.empty() && ::chdir(folder.c_str()) != 0)) {
            ::_exit(126);
        }
        ::execve(binary.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);

    // The parent's write ends are already closed here, so drain sees end of file only once the
    // child and anything sharing its outputs have exited.
    std::thread watcher;
    if (options.while_running) {
        watcher = std::thread(options.while_running, pid);
    }
    RunResult result;
    drain(out_pipe[0], err_pipe[0], result.out, result.err);
    int status = 0;
    // waitpid is retried only when a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (watcher.joinable()) {
        watcher.join();
    }
    result.status = exit_status_of(status);
    return result;
}

}  // namespace trovela::testing
