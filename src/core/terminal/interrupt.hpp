// Ctrl-C, SIGTERM, SIGHUP and SIGQUIT: the terminal is put back the way it was, a running
// build command is stopped, and the program ends with status 128 + the signal (130 for
// Ctrl-C).
//
// This is the one owner of those signals. Outside a Deferral the handler restores the
// terminal (what the live TerminalRestore objects registered) and ends the program at
// once. Inside a Deferral it only records the signal and passes it on to the registered
// child (forward_signals_to); the owner throws Interrupted at a point where that is safe, so that
// destructors (temporary files removed, the child waited for, the terminal restored) run
// before the entry turns it into the exit status. A second signal ends the program at once
// and kills the child.
#pragma once

#include <memory>
#include <string_view>

// The system's terminal mode; only the POSIX side takes one.
struct termios;

namespace trovela::interrupt {

// The status for Ctrl-C, also when it was pressed as a key at a prompt.
inline constexpr int kExitStatus = 130;

// Thrown by work that stopped because of a signal or Ctrl-C. Deliberately not an Error:
// nothing is printed for it.
struct Interrupted {};

// While alive, a signal that ends the program first writes `sequence` (at most 63 bytes,
// for example "show the cursor") to standard error and, when given, puts the terminal
// `fd` back into `mode`.
class TerminalRestore {
public:
    explicit TerminalRestore(std::string_view sequence);
    TerminalRestore(std::string_view sequence, int fd, const termios& mode);
    TerminalRestore(const TerminalRestore&) = delete;
    TerminalRestore& operator=(const TerminalRestore&) = delete;
    ~TerminalRestore();

private:
    int m_slot = -1;
};

// While alive, the first signal is recorded (and passed on to the child) instead of ending
// the program; a second one ends it at once.
class Deferral {
public:
    Deferral();
    Deferral(const Deferral&) = delete;
    Deferral& operator=(const Deferral&) = delete;
    // Without end(), for leaving by an exception; a recorded signal then decides the
    // program's exit status (exit_status()).
    ~Deferral();

    // Ends the deferral; throws Interrupted when a signal was recorded meanwhile, so that
    // none slips through between the owner's last check and the end.
    void end();

private:
    bool m_active = true;
};

// A Deferral that also holds the signals back from the calling thread, for calls that a
// signal would break (a library's poll() that reports EINTR as a failed connection). A
// thread of its own takes them meanwhile: the first is recorded, and checkpoint() or the end
// throws for it; a second one ends the program at once, even while a call is stalled.
class HeldSignals {
public:
    HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
    ~HeldSignals();

    // Lets held signals in; throws Interrupted when one was recorded.
    void checkpoint();
    // Ends holding and deferring; throws Interrupted when a signal was recorded.
    void end();

private:
    void release();

    // The thread's signal mask before, to go back to, and the thread that takes the signals
    // meanwhile.
    struct PreviousMask;
    Deferral m_deferral;
    std::unique_ptr<PreviousMask> m_previous;
    bool m_holding = true;
};

// What a child started by this program receives of the ending signals.
enum class Reach {
    // The child leads a process group of its own, which the terminal's Ctrl-C does not
    // reach: every ending signal is passed on to the whole group (which is continued too,
    // should it be stopped).
    group,
    // The child shares this program's group, to which a terminal sends its
    // signals itself: only a signal that a process sent is passed on, to the child alone.
    process,
};

// While a child is registered, a deferred signal is passed on to it as `reach` says; a
// signal that ends the program kills it (a second signal with SIGKILL). A signal recorded
// before the registration is passed on at once.
void forward_signals_to(int child, Reach reach);
// Ends forwarding to `child` (nothing when another child is registered by now).
void stop_forwarding_to(int child);

// True once a signal has been recorded.
bool pending();

// Throws Interrupted when a signal has been recorded.
void throw_if_pending();

// The status the program ends with after Interrupted: 128 + the recorded signal, or
// kExitStatus when none was recorded (Ctrl-C read as a key).
int exit_status();

}  // namespace trovela::interrupt
