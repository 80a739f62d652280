// Runs the trovela binary, or a function in a child process, on a pseudo-terminal, so
// that tests can answer prompts as a user at a terminal would.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovela::testing {

// What the keys send at a terminal.
namespace keys {
inline constexpr const char* kUp = "\x1b[A";
inline constexpr const char* kDown = "\x1b[B";
inline constexpr const char* kLeft = "\x1b[D";
inline constexpr const char* kHome = "\x1b[H";
inline constexpr const char* kEnd = "\x1b[F";
inline constexpr const char* kEnter = "\r";
inline constexpr const char* kBackspace = "\x7f";
inline constexpr const char* kCtrlC = "\x03";
inline constexpr const char* kCtrlU = "\x15";
}  // namespace keys

struct PtyOptions {
    std::filesystem::path directory;
    // Variables to set (value) or remove (nullopt) in the child's environment; NO_COLOR
    // is removed unless it is set here.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    int columns = 120;
    int rows = 40;
    // Where standard output or standard error go instead of the terminal.
    std::optional<std::filesystem::path> stdout_file;
    std::optional<std::filesystem::path> stderr_file;
    bool stdin_from_null = false;
};

class PtySession {
public:
    // Starts trovela with `args`.
    PtySession(const std::vector<std::string>& args, const PtyOptions& options);
    // Runs `body` in a forked child whose terminal is the pseudo-terminal; the child exits
    // with the returned status.
    PtySession(const std::function<int()>& body, const PtyOptions& options);
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;
    ~PtySession();

    // Waits until the output, escape sequences removed, shows `text` after the end of the
    // previous match; fails the test with the output so far when it does not come.
    void expect(std::string_view text,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));
    void send(std::string_view bytes);
    // Sends `signal_number` to the child.
    void terminate(int signal_number);
    // Reads everything up to the child's end; returns its exit status (128 + signal).
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    [[nodiscard]] const std::string& output() const { return m_output; }
    // What the terminal shows at the end, as VirtualScreen renders it.
    [[nodiscard]] std::string screen() const;
    [[nodiscard]] bool cursor_visible() const;
    // The terminal's current mode, as the child left it.
    [[nodiscard]] termios mode() const;
    [[nodiscard]] const termios& initial_mode() const { return m_initial_mode; }

private:
    void start(const std::function<void()>& in_child, const PtyOptions& options);
    bool read_some(int timeout_ms);

    int m_master = -1;
    pid_t m_pid = -1;
    int m_columns = 120;
    termios m_initial_mode{};
    std::string m_output;
    size_t m_matched = 0;  // in the stripped output
    std::optional<int> m_status;
};

// `text` without escape sequences.
std::string strip_escapes(std::string_view text);

// Whether canonical input, echo and signal keys are on, as a shell expects them.
bool is_cooked(const termios& mode);

}  // namespace trovela::testing
