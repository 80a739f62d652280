/*
 * Launches helper programs as children of the test, with their output redirected to files, and
 * either runs them to completion or keeps them as background servers. spawn is the one launcher:
 * run_checked waits for it and reads the output back, stop ends a background child, and
 * start_on_free_port pairs free_loopback_port with spawn, retrying when another process takes the
 * chosen port before the server binds it.
 */
#include "support/server_process.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace trovela::testing {

pid_t spawn(const std::vector<std::string>& argv, const fs::path& log,
            const EnvironmentAdditions& env, const fs::path& input)
{
    // The pointers refer into the strings of `argv` and are built before fork; execvp takes them
    // as non-const char pointers.
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // If either file cannot be opened, the child exits 127 before exec, which callers see as a
        // failed run.
        const int in = ::open(input.c_str(), O_RDONLY);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (in < 0 || out < 0) {
            ::_exit(127);
        }
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::setpgid(0, 0);
        // setenv after fork changes only the child's environment; execvp passes it on and looks up
        // bare names such as ssh-keygen in PATH.
        for (const auto& [name, value] : env) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

std::string run_checked(const std::vector<std::string>& argv, const EnvironmentAdditions& env,
                        const std::string& input)
{
    const TempDir scratch;
    const fs::path output = scratch.path() / "output";
    const fs::path input_file = scratch.write("input", input);
    const pid_t pid = spawn(argv, output, env, input_file);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(argv[0] + " failed: " + read_whole_file(output));
    }
    return read_whole_file(output);
}

void stop(pid_t& pid)
{
    if (pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
}

std::uint16_t free_loopback_port()
{
    // Binding to port 0 lets the kernel pick a free port, which getsockname reads back; the socket
    // is then closed, so the port stays free only until someone else binds it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot find a free loopback port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

RunningServer start_on_free_port(const ServerLaunch& launch)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        RunningServer server;
        server.port = free_loopback_port();
        const std::vector<std::string> argv = launch.prepare(server.port);
        // spawn appends to the log, so the previous attempt's text is removed first, or its
        // listening or port-taken lines would be read again.
        fs::remove(launch.output);
        server.pid = spawn(argv, launch.output);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (launch.listening()) {
                return server;
            }
            int status = 0;
            // A child that exits on its own is reaped here, so its pid is cleared and stop does
            // nothing; after a timeout, stop terminates it.
            if (::waitpid(server.pid, &status, WNOHANG) == server.pid) {
                server.pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        stop(server.pid);
        const std::string text = read_whole_file(launch.output);
        if (text.find(launch.port_taken) == std::string::npos) {
            throw std::runtime_error(launch.name + " did not start: " + text);
        }
    }
    throw std::runtime_error(launch.name + " found no free port");
}

}  // namespace trovela::testing
