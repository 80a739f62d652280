// The least a program that reads a command's output through a pipe can cost: it runs
// `/bin/sh -c COMMAND` with its standard output on a 1 MiB pipe and reads and drops that
// output 16 KiB at a time, pausing a millisecond whenever a read empties the pipe, as
// trovela's readers do, and nothing else (no lines, no checks, no keeping).
// Usage: pipe_drain COMMAND; exits with the command's status.
// Built on its own by bench/against_peers.sh, without trovela's library or its Fd wrapper:
// its own start is part of what it measures, and it ends as soon as the command does.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: pipe_drain COMMAND\n", stderr);
        return 2;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        std::perror("pipe_drain: pipe");
        return 1;
    }
    ::fcntl(ends[0], F_SETPIPE_SZ, 1 << 20);
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("pipe_drain: fork");
        return 1;
    }
    if (child == 0) {
        ::dup2(ends[1], STDOUT_FILENO);
        ::execl("/bin/sh", "sh", "-c", argv[1], static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[1]);
    std::array<char, 16 * 1024> buffer{};
    while (true) {
        const ssize_t got = ::read(ends[0], buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        if (static_cast<size_t>(got) < buffer.size()) {
            pollfd entry{ends[0], 0, 0};  // wakes only when the writers are gone
            ::poll(&entry, 1, 1);
        }
    }
    ::close(ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
