// The handler of the ending signals, the terminal restorations it performs and the child
// it passes signals on to.
#include "core/terminal/interrupt.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <type_traits>

#include "core/files/fd.hpp"

namespace trovela::interrupt {

static_assert(std::is_same_v<pid_t, int>, "children are named by int in the interface");

namespace {

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<pid_t>::is_always_lock_free,
              "the signal handler relies on lock-free atomics");

constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// One registered restoration. The handler reads only slots whose `active` flag it sees
// set; their fields are written before that flag and left alone until it is cleared.
struct Slot {
    std::atomic<bool> claimed{false};
    std::atomic<bool> active{false};
    std::array<char, 64> sequence{};
    size_t length = 0;
    int mode_fd = -1;  // the terminal whose mode is put back, or -1
    termios mode{};
};

std::array<Slot, 4> g_slots;
std::atomic<int> g_deferrals{0};
std::atomic<int> g_signal{0};  // the first signal received, 0 before
// What kill() reaches the registered child with: its id, or its group's id negated; 0
// without a child.
std::atomic<pid_t> g_target{0};
std::atomic<int> g_received{0};  // how many signals arrived

// Only async-signal-safe calls from here on.
void restore_terminal()
{
    for (const Slot& slot : g_slots) {
        if (!slot.active.load(std::memory_order_acquire)) {
            continue;
        }
        if (slot.mode_fd >= 0) {
            ::tcsetattr(slot.mode_fd, TCSANOW, &slot.mode);
        }
        write_all(STDERR_FILENO, std::string_view(slot.sequence.data(), slot.length));
    }
}

void signal_child(pid_t target, int signal_number)
{
    if (target == 0) {
        return;
    }
    ::kill(target, signal_number);
    if (target < 0) {
        // A stopped group (a command that read from the terminal in the background) acts
        // on the signal only once it runs again.
        ::kill(target, SIGCONT);
    }
}

// Whether `info` tells of a signal that a process sent (kill, raise), as opposed to one
// the terminal sent to its whole foreground group.
bool sent_by_a_process(const siginfo_t* info)
{
    return info != nullptr && (info->si_code == SI_USER || info->si_code == SI_QUEUE);
}

extern "C" void on_signal(int signal_number, siginfo_t* info, void*)
{
    const int saved_errno = errno;
    int first = 0;
    g_signal.compare_exchange_strong(first, signal_number);
    const int count = g_received.fetch_add(1) + 1;
    const pid_t target = g_target.load();
    // A child in our own group got what the terminal sent already.
    const bool pass_on = target < 0 || sent_by_a_process(info);
    if (count == 1 && g_deferrals.load() > 0) {
        if (pass_on) {
            signal_child(target, signal_number);
        }
        errno = saved_errno;
        return;
    }
    // Leaving now: a build command must not outlive the program.
    if (count > 1) {
        signal_child(target, SIGKILL);
    } else if (pass_on) {
        signal_child(target, signal_number);
    }
    restore_terminal();
    ::_exit(128 + g_signal.load());
}

// Installs the handler once. A signal that the program was started with ignored stays
// ignored (as a shell's background job or nohup expects).
void install_handler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = on_signal;
        sigemptyset(&action.sa_mask);
        for (const int signal_number : kEndingSignals) {
            sigaddset(&action.sa_mask, signal_number);
        }
        action.sa_flags = SA_RESTART | SA_SIGINFO;
        for (const int signal_number : kEndingSignals) {
            struct sigaction current {};
            if (::sigaction(signal_number, nullptr, &current) == 0 &&
                current.sa_handler == SIG_IGN) {
                continue;
            }
            ::sigaction(signal_number, &action, nullptr);
        }
    });
}

sigset_t ending_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : kEndingSignals) {
        sigaddset(&set, signal_number);
    }
    return set;
}

int claim_slot(std::string_view sequence, int mode_fd, const termios* mode)
{
    install_handler();
    for (size_t index = 0; index < g_slots.size(); ++index) {
        Slot& slot = g_slots[index];
        bool expected = false;
        if (!slot.claimed.compare_exchange_strong(expected, true)) {
            continue;
        }
        slot.length = std::min(sequence.size(), slot.sequence.size() - 1);
        std::memcpy(slot.sequence.data(), sequence.data(), slot.length);
        slot.mode_fd = mode != nullptr ? mode_fd : -1;
        if (mode != nullptr) {
            slot.mode = *mode;
        }
        slot.active.store(true, std::memory_order_release);
        return static_cast<int>(index);
    }
    return -1;  // more restorations at once than any screen uses: skip this one
}

}  // namespace

TerminalRestore::TerminalRestore(std::string_view sequence)
    : m_slot(claim_slot(sequence, -1, nullptr))
{
}

TerminalRestore::TerminalRestore(std::string_view sequence, int fd, const termios& mode)
    : m_slot(claim_slot(sequence, fd, &mode))
{
}

TerminalRestore::~TerminalRestore()
{
    if (m_slot < 0) {
        return;
    }
    Slot& slot = g_slots[static_cast<size_t>(m_slot)];
    slot.active.store(false, std::memory_order_release);
    slot.claimed.store(false, std::memory_order_release);
}

Deferral::Deferral()
{
    install_handler();
    g_deferrals.fetch_add(1);
}

Deferral::~Deferral()
{
    if (m_active) {
        g_deferrals.fetch_sub(1);
    }
}

void Deferral::end()
{
    if (m_active) {
        m_active = false;
        g_deferrals.fetch_sub(1);
    }
    throw_if_pending();
}

// While signals are held from the working thread, one thread of the program keeps taking
// them, so that the handler runs at once even when no other thread exists (no progress bar
// away from a terminal): the first signal is recorded for the next checkpoint, and a second
// one ends the program instead of waiting behind a stalled call.
struct HeldSignals::PreviousMask {
    sigset_t mask{};
    std::mutex mutex;
    std::condition_variable released;
    bool done = false;
    std::thread catcher;
};

HeldSignals::HeldSignals() : m_previous(std::make_unique<PreviousMask>())
{
    const sigset_t held = ending_signals();
    ::pthread_sigmask(SIG_BLOCK, &held, &m_previous->mask);
    PreviousMask& state = *m_previous;
    state.catcher = std::thread([&state] {
        const sigset_t taken = ending_signals();
        ::pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
        std::unique_lock lock(state.mutex);
        state.released.wait(lock, [&state] { return state.done; });
    });
}

HeldSignals::~HeldSignals()
{
    release();
}

void HeldSignals::release()
{
    if (m_holding) {
        m_holding = false;
        {
            const std::lock_guard lock(m_previous->mutex);
            m_previous->done = true;
        }
        m_previous->released.notify_one();
        m_previous->catcher.join();
        // Held signals arrive here, while the deferral still records them.
        ::pthread_sigmask(SIG_SETMASK, &m_previous->mask, nullptr);
    }
}

void HeldSignals::checkpoint()
{
    sigset_t waiting;
    if (m_holding && ::sigpending(&waiting) == 0) {
        for (const int signal_number : kEndingSignals) {
            if (sigismember(&waiting, signal_number) == 1) {
                const sigset_t held = ending_signals();
                ::pthread_sigmask(SIG_SETMASK, &m_previous->mask, nullptr);
                ::pthread_sigmask(SIG_BLOCK, &held, nullptr);
                break;
            }
        }
    }
    throw_if_pending();
}

void HeldSignals::end()
{
    release();
    m_deferral.end();
}

void forward_signals_to(int child, Reach reach)
{
    install_handler();
    const pid_t target = reach == Reach::group ? -child : child;
    g_target.store(target);
    // The handler passes on what arrives from now on; what arrived before is passed on here.
    if (const int signal_number = g_signal.load(); signal_number != 0) {
        signal_child(target, signal_number);
    }
}

void stop_forwarding_to(int child)
{
    for (const pid_t target : {child, -child}) {
        pid_t expected = target;
        g_target.compare_exchange_strong(expected, 0);
    }
}

bool pending()
{
    return g_signal.load() != 0;
}

void throw_if_pending()
{
    if (pending()) {
        throw Interrupted{};
    }
}

int exit_status()
{
    const int signal_number = g_signal.load();
    return signal_number != 0 ? 128 + signal_number : kExitStatus;
}

}  // namespace trovela::interrupt
