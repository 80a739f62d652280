// Ctrl-C: the terminal is put back the way it was and the program ends with status 130.
//
// A Ctrl-C at the terminal reaches the whole foreground process group: trovela and any
// child it runs. Outside a Deferral the handler restores the terminal (the sequences
// registered through TerminalRestore) and ends the program at once. Inside a
// Deferral it only records the interrupt: the owner is waiting for a child that received
// the same signal, and once the child has ended it throws Interrupted, which the entry
// turns into the exit status; so the child's end is seen and no later work starts.
#pragma once

#include <string_view>

namespace trovela::interrupt {

inline constexpr int kExitStatus = 130;

// Thrown by work that stopped because of Ctrl-C. Deliberately not an Error: nothing is
// printed for it.
struct Interrupted {};

// While alive, a Ctrl-C that ends the program first writes `sequence` to standard error
// (at most 63 bytes, for example "show the cursor"). Prompts in raw mode restore their
// terminal settings with handlers of their own (interactive/raw_terminal).
class TerminalRestore {
public:
    explicit TerminalRestore(std::string_view sequence);
    TerminalRestore(const TerminalRestore&) = delete;
    TerminalRestore& operator=(const TerminalRestore&) = delete;
    ~TerminalRestore();

private:
    int m_slot = -1;
};

// While alive, the first Ctrl-C is recorded instead of ending the program; a second one
// ends it at once (for a child that ignores the first).
class Deferral {
public:
    Deferral();
    Deferral(const Deferral&) = delete;
    Deferral& operator=(const Deferral&) = delete;
    // Without end(), for leaving by an exception.
    ~Deferral();

    // Ends the deferral; throws Interrupted when a Ctrl-C was recorded meanwhile, so that
    // none slips through between the owner's last check and the end.
    void end();

private:
    bool m_active = true;
};

// True once a Ctrl-C has been recorded.
bool pending();

// Throws Interrupted when a Ctrl-C has been recorded.
void throw_if_pending();

}  // namespace trovela::interrupt
