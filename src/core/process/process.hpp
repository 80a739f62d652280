// Child processes: the shell a command line runs through, starting a child with extra
// environment variables, reading its two output streams line by line, and its exit status.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/process/platform.hpp"

namespace trovela {

// A program and its arguments (without the program name itself).
struct ShellCommand {
    std::string program;
    std::vector<std::string> arguments;

    friend bool operator==(const ShellCommand&, const ShellCommand&) = default;
};

// The interpreter that runs one configured command line on `platform`. The line is trimmed
// and passed whole as one argument:
// - Windows: a line starting with "powershell" (any case) runs as `cmd /C LINE`; a line
//   ending with ".ps1" runs as `powershell -NoProfile -ExecutionPolicy Bypass -File LINE`;
//   every other line as `cmd /C LINE`.
// - POSIX: a line ending with ".ps1" runs as `pwsh -NoProfile -ExecutionPolicy Bypass -File
//   LINE`; every other line as `/bin/sh -c LINE`.
ShellCommand shell_command_for(std::string_view line, Platform platform = kHostPlatform);

// The command line that starts `command` on Windows: the program and every argument quoted
// as the C runtime parses a command line back into arguments. An argument that is empty or
// holds a space, a tab, a line break or a double quote is enclosed in double quotes, with
// every double quote escaped by a backslash and the backslashes before it (or before the
// closing quote) doubled; any other argument is taken as it is. `cmd /C LINE` is the
// exception: cmd does not parse by those rules, so it gets `cmd /S /C "LINE"`, the line
// exactly as written.
std::string windows_command_line(const ShellCommand& command);

// `argument` in double quotes, as the C runtime's parser gives it back unchanged.
std::string windows_quoted(std::string_view argument);

// Name/value pairs added to (or replacing entries of) the inherited environment.
using EnvironmentAdditions = std::vector<std::pair<std::string, std::string>>;

enum class OutputStream { out, err };

// Consecutive whole lines read from one stream, each followed by "\n". The line breaks
// ("\n" or "\r\n") are normalised to "\n"; lines that are not valid UTF-8 are left out.
struct OutputLines {
    OutputStream stream = OutputStream::out;
    std::string text;
};

// How a child ended: with an exit code, or killed by a signal.
struct ExitStatus {
    std::optional<int> code;
    std::optional<int> signal;

    [[nodiscard]] bool success() const { return code == 0; }
};

// How a child ended, for people: "exit status 1" or "killed by signal 9 (Killed)".
std::string exit_status_text(const ExitStatus& status);

// A running child whose standard output and standard error are pipes, each drained by its
// own reader thread into one queue; standard input and the working folder are inherited.
// In the foreground of a terminal the child stays in our process group, so that the
// terminal's Ctrl-C reaches it and it may read from the terminal; elsewhere it leads a
// group of its own. Either way the ending signals sent to this program alone are passed
// on to it (core/interrupt). It starts with every signal unblocked and the ones this
// program ignores (SIGPIPE above all) at their default action.
// On Windows the child shares the console, which sends it Ctrl-C itself, and runs in a job
// object that ends whatever it started should this program end first.
class ChildProcess {
public:
    // Starts `command`, finding the program on PATH when its name holds no "/". Throws
    // Error with the system's text when the child cannot be started.
    static ChildProcess start(const ShellCommand& command,
                              const EnvironmentAdditions& environment = {});

    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child not waited for is killed (with its group when it leads one) and reaped; the
    // readers are joined.
    ~ChildProcess();

    // Waits for the next lines of either stream, in the order they arrived, and puts them
    // into `lines` (whose previous text's storage is handed back to the readers for
    // reuse). Returns false once both streams have ended and everything was taken; the
    // reader threads are joined by then.
    bool next_output(OutputLines& lines);

    // Waits for the child to end. Throws Error with the system's text when that fails.
    ExitStatus wait();

private:
    struct Shared;
    ChildProcess(int pid, bool own_group, std::unique_ptr<Shared> shared);
    void join_readers();

    int m_pid = -1;
    bool m_own_group = false;
    std::unique_ptr<Shared> m_shared;
    std::vector<std::thread> m_readers;
};

}  // namespace trovela
